#pragma once

#include <QString>
#include <string_view>

namespace kestrova::widgets {

// The text shown for a name or path as the disk holds it: its bytes decoded
// as Qt decodes file names, so that bytes which are no valid text still show.
QString DisplayName(std::string_view bytes);

}  // namespace kestrova::widgets
