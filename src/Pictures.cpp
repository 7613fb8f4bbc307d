#include "Pictures.h"

#include <QtGlobal>
#include <mutex>

// The resource's registration function has no namespace of its own.
static void RegisterKestrovaResource() {
  Q_INIT_RESOURCE(kestrova);
}

namespace kestrova {

void RegisterPictures() {
  static std::once_flag registered;
  std::call_once(registered, RegisterKestrovaResource);
}

}  // namespace kestrova
