#pragma once

#include <string>

namespace kestrova::platform {

// The folder of the single-instance guard's lock and of the way a second
// copy asks the first forward. On Linux the login session's
// $XDG_RUNTIME_DIR; without one, a folder of the program's own in the
// temporary folder, "kestrova-runtime-<uid>", made with mode 0700 (a wider
// mode on it is narrowed). Empty when that folder is not safe to use: a link,
// not a folder, or another user's. On Windows, where neither needs a folder,
// always empty.
std::string RuntimeFolder();

}  // namespace kestrova::platform
