#include "platform/errno_reason.h"

#include <cerrno>
#include <cstring>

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

}  // namespace kestrova::platform
