/*
 * Hands name bytes to the platform layer unchanged and returns its text.
 */
#include "widgets/names.h"

#include "platform/name_text.h"

namespace kestrova::widgets {

QString DisplayName(std::string_view bytes) {
  return platform::NameToText(bytes);
}

}  // namespace kestrova::widgets
