#pragma once

#include <string>

#include "engine/rename_run.h"

namespace kestrova::platform {

// The one table from errno to what the user is told: a rename's failure, a
// journal file that cannot be written or read, a folder that cannot be
// opened, a path on the command line (the C library's codes, on every system).
engine::RenameResult ResultFromErrno(int error);
// The Chinese reason for `error`; the system's own words only for causes
// that have none.
std::string ErrnoReason(int error);
// The C library's English description of `error` ("No such file or
// directory"), whatever the user's locale: the English in brackets after a
// Chinese line of the command line.
std::string ErrnoTextInEnglish(int error);

}  // namespace kestrova::platform
