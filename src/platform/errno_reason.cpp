#include "platform/errno_reason.h"

#include <cerrno>
#include <cstring>
#ifndef _WIN32
#include <locale.h>
#endif

namespace kestrova::platform {

using engine::RenameError;

engine::RenameResult ResultFromErrno(int error) {
  switch (error) {
    case 0:
      return {};
    case EEXIST:
    case ENOTEMPTY:
      return {RenameError::TargetExists, {}};
    case ENOENT:
      return {RenameError::NotFound, {}};
    case EACCES:
    case EPERM:
      return {RenameError::PermissionDenied, {}};
    case ENAMETOOLONG:
      return {RenameError::NameTooLong, {}};
    // A file system that refuses a name's characters or encoding.
    case EINVAL:
    case EILSEQ:
      return {RenameError::InvalidName, {}};
    case EBUSY:
    case ETXTBSY:
      return {RenameError::InUse, {}};
    case EROFS:
      return {RenameError::ReadOnly, {}};
    case ENOSPC:
#ifdef EDQUOT  // Windows' C library has no quotas
    case EDQUOT:
#endif
      return {RenameError::NoSpace, {}};
    case ENOTDIR:
      return {RenameError::NotAFolder, {}};
    case ELOOP:
      return {RenameError::SymbolicLink, {}};
    default:
      // In the user's language: the application has set the locale from the environment.
      return {RenameError::Other, std::strerror(error)};
  }
}

std::string ErrnoReason(int error) {
  return engine::ReasonText(ResultFromErrno(error));
}

std::string ErrnoTextInEnglish(int error) {
#ifdef _WIN32
  // The C library's texts are English whatever the system's language.
  return std::strerror(error);
#else
  // The C locale's texts, whatever locale the application has set.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c_locale ? strerror_l(error, c_locale) : std::strerror(error);
#endif
}

}  // namespace kestrova::platform
