#include "platform/runtime_folder.h"

namespace kestrova::platform {

// The guard is a named mutex and the request forward a window message.
std::string RuntimeFolder() {
  return {};
}

}  // namespace kestrova::platform
