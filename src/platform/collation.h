#pragma once

#include <string>
#include <vector>

namespace kestrova::platform {

// Sorts names for display: the user's locale collation with letter case
// ignored, and names that collate equal by their bytes, so the order is total
// and the same on every run. Names are raw bytes in the system's encoding.
void SortForDisplay(std::vector<std::string>& names);

}  // namespace kestrova::platform
