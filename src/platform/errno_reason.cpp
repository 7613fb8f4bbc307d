#include "platform/errno_reason.h"

#include <cerrno>
#include <cstring>
#ifndef _WIN32
#include <locale.h>
#endif

namespace kestrova::platform {

using engine::FileError;

engine::FileResult ResultFromErrno(int error) {
  switch (error) {
    case 0:
      return {};
    case EEXIST:
    case ENOTEMPTY:
      return {FileError::TargetExists, {}};
    case ENOENT:
      return {FileError::NotFound, {}};
    case EACCES:
    case EPERM:
      return {FileError::PermissionDenied, {}};
    case ENAMETOOLONG:
      return {FileError::NameTooLong, {}};
    // A file system that refuses a name's characters or encoding.
    case EINVAL:
    case EILSEQ:
      return {FileError::InvalidName, {}};
    case EBUSY:
    case ETXTBSY:
      return {FileError::InUse, {}};
    case EROFS:
      return {FileError::ReadOnly, {}};
    case ENOSPC:
#ifdef EDQUOT  // Windows' C library has no quotas
    case EDQUOT:
#endif
      return {FileError::NoSpace, {}};
    case ENOTDIR:
      return {FileError::NotAFolder, {}};
    case ELOOP:
      return {FileError::SymbolicLink, {}};
    default:
      // In the user's language: the application has set the locale from the environment.
      return {FileError::Other, std::strerror(error)};
  }
}

std::string ErrnoReason(int error) {
  return engine::ReasonText(ResultFromErrno(error));
}

std::string EnglishErrnoText(int error) {
#ifdef _WIN32
  // The C runtime's messages are English in every language of Windows.
  return std::strerror(error);
#else
  // std::strerror speaks the locale the application set from the environment.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (c_locale == locale_t{}) return std::strerror(error);
  return strerror_l(error, c_locale);
#endif
}

}  // namespace kestrova::platform
