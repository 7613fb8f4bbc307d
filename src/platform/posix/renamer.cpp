#include "platform/renamer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/renamer_seam.h"

namespace kestrova::platform {
namespace posix {
namespace {

using engine::RenameError;
using engine::RenameResult;

class NoReplaceRenamer final : public engine::Renamer {
 public:
  explicit NoReplaceRenamer(const RenameCalls& calls) : calls_(calls) {}

  RenameResult Rename(const std::string& old_path, const std::string& new_path) override {
    // A NUL would cut the path short and name another file.
    if (old_path.find('\0') != std::string::npos || new_path.find('\0') != std::string::npos) {
      return ResultFromErrno(EINVAL);
    }
    const char* from = old_path.c_str();
    const char* to = new_path.c_str();

    if (calls_.renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return {};
    int error = errno;
    // NFS and most FUSE drivers refuse the flag; ENOSYS comes from kernels without the call.
    if (error != EINVAL && error != ENOSYS) return ResultFromErrno(error);

    if (calls_.link(from, to) == 0) return DropOldName(from, to);
    error = errno;
    // FAT and exFAT have no hard links.
    if (error != EPERM) return ResultFromErrno(error);
    return RenameAfterExistenceTest(from, to);
  }

 private:
  // The file now has both names; keep exactly one of them whatever happens.
  RenameResult DropOldName(const char* from, const char* to) {
    if (calls_.unlink(from) == 0) return {};
    const int error = errno;
    calls_.unlink(to);
    return ResultFromErrno(error);
  }

  // The last resort: a file that appears between the test and the rename is replaced.
  RenameResult RenameAfterExistenceTest(const char* from, const char* to) {
    struct stat target {};
    if (calls_.fstatat(AT_FDCWD, to, &target, AT_SYMLINK_NOFOLLOW) == 0) {
      return ResultFromErrno(EEXIST);
    }
    if (errno != ENOENT) return ResultFromErrno(errno);
    if (calls_.rename(from, to) == 0) return {};
    return ResultFromErrno(errno);
  }

  RenameCalls calls_;
};

}  // namespace

RenameCalls SystemRenameCalls() {
  return RenameCalls{
      .renameat2 = ::renameat2,
      .link = ::link,
      .unlink = ::unlink,
      .fstatat = ::fstatat,
      .rename = ::rename,
  };
}

std::unique_ptr<engine::Renamer> MakeNoReplaceRenamer(const RenameCalls& calls) {
  return std::make_unique<NoReplaceRenamer>(calls);
}

RenameResult ResultFromErrno(int error) {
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
    case EROFS:
      return {RenameError::PermissionDenied, {}};
    case ENAMETOOLONG:
      return {RenameError::NameTooLong, {}};
    default:
      // In the user's language: the application has set the locale from the environment.
      return {RenameError::Other, std::strerror(error)};
  }
}

}  // namespace posix

std::unique_ptr<engine::Renamer> MakeNoReplaceRenamer() {
  return posix::MakeNoReplaceRenamer(posix::SystemRenameCalls());
}

}  // namespace kestrova::platform
