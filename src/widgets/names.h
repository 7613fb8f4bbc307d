#pragma once

#include <QString>
#include <string_view>

namespace kestrova::widgets {

// The text shown for a name or path as the program holds it, in the system's
// name encoding (platform/name_text.h), so that bytes which are no valid text
// still show.
QString DisplayName(std::string_view bytes);

}  // namespace kestrova::widgets
