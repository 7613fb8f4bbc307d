#pragma once

#include <string>

#include "engine/file_error.h"

namespace kestrova::platform {

// The one table from errno to what the user is told: a rename's failure, a
// journal file that cannot be written or read, a folder that cannot be
// opened, a path on the command line (the C library's codes, on every system).
engine::FileResult ResultFromErrno(int error);
// The Chinese reason for `error`; the system's own words only for causes
// that have none.
std::string ErrnoReason(int error);
// The C library's own words for `error` in English, whatever the user's
// locale: the bracketed text beside a Chinese reason, which says the same
// for anyone who reads no Chinese or searches for it.
std::string EnglishErrnoText(int error);

}  // namespace kestrova::platform
