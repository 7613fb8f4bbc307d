#include "platform/renamer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

#include "platform/posix/listed_folder_handle.h"
#include "platform/posix/renamer_seam.h"
#include "platform/posix/unique_fd.h"

namespace kestrova::platform {
namespace posix {
namespace {

using engine::FileError;
using engine::FileResult;

// A "/" would reach outside the folder and a NUL would cut the name short.
// Checked at each rename, so two scans of the name rather than a look-up of
// each byte in the set of two.
bool IsPlainName(const std::string& name) {
  return std::memchr(name.data(), '/', name.size()) == nullptr &&
         std::memchr(name.data(), '\0', name.size()) == nullptr;
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class NoReplaceRenamer final : public engine::FolderRenamer {
 public:
  NoReplaceRenamer(std::shared_ptr<const ListedFolder> folder, const RenameCalls& calls)
      : folder_(std::move(folder)), calls_(calls) {}

  bool IsStillAtItsPath() override { return folder_ && folder_->IsStillAtItsPath(); }

  FileResult Rename(const std::string& old_name, const std::string& new_name) override {
    if (!IsPlainName(old_name) || !IsPlainName(new_name)) return ResultFromErrno(EINVAL);
    if (!folder_ || !folder_->ok()) return ResultFromErrno(folder_ ? folder_->error() : EBADF);
    const int dir = posix::FolderFd(*folder_);
    FileResult result = Attempt(dir, old_name.c_str(), new_name.c_str());
    if (!result.ok() && NameIsRefused(dir, result.error, old_name, new_name))
      return {FileError::InvalidName, {}};
    return result;
  }

 private:
  FileResult Attempt(int dir, const char* from, const char* to) {
    if (calls_.renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return {};
    int error = errno;
    // NFS and most FUSE drivers refuse the flag; ENOSYS comes from kernels without the call.
    if (error != EINVAL && error != ENOSYS) return ResultFromErrno(error);

    if (calls_.linkat(dir, from, dir, to, 0) == 0) return DropOldName(dir, from, to);
    error = errno;
    if (!LinksUnsupported(dir, from, error)) return ResultFromErrno(error);
    return RenameOverPlaceholder(dir, from, to);
  }

  // FAT and exFAT refuse these characters in a name, and their FUSE drivers
  // say so with EPERM or ENOENT rather than EINVAL (fusefat refuses every
  // name beyond ASCII with EPERM too). With the file still there and the
  // folder open to us for writing, neither reason is true.
  bool NameIsRefused(int dir, FileError error, const std::string& old_name,
                     const std::string& new_name) {
    static constexpr std::string_view kRefusedByFat =
        "\"*:<>?\\|\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
        "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f";
    if (error != FileError::PermissionDenied && error != FileError::NotFound) return false;
    const bool beyond_ascii = std::any_of(new_name.begin(), new_name.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x80;
    });
    const bool refused_by_fat = new_name.find_first_of(kRefusedByFat) != std::string::npos;
    if (!refused_by_fat && !(beyond_ascii && error == FileError::PermissionDenied)) return false;
    struct stat file {};
    if (calls_.fstatat(dir, old_name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return error == FileError::NotFound || faccessat(dir, ".", W_OK, AT_EACCESS) == 0;
  }

  // ENOSYS and EOPNOTSUPP: the file system implements no links (FUSE drivers
  // without them, some network file systems). EPERM comes from file systems
  // without links (FAT, exFAT), but fs.protected_hardlinks gives it too, on
  // any file system, for a file of another user; only a file of our own, or
  // links left unprotected, rule that out. (A directory or an immutable file
  // also gives EPERM; renaming it over the placeholder then fails harmlessly.)
  bool LinksUnsupported(int dir, const char* from, int error) {
    if (error == ENOSYS || error == EOPNOTSUPP) return true;
    if (error != EPERM) return false;
    if (!hardlinks_protected_) hardlinks_protected_ = calls_.hardlinks_protected();
    if (!*hardlinks_protected_) return true;
    struct stat file {};
    return calls_.fstatat(dir, from, &file, AT_SYMLINK_NOFOLLOW) == 0 && file.st_uid == geteuid();
  }

  // The file now has both names; keep exactly one of them whatever happens.
  FileResult DropOldName(int dir, const char* from, const char* to) {
    if (calls_.unlinkat(dir, from, 0) == 0) return {};
    const int error = errno;
    // The new name goes again only while it still names the very file linked:
    // had someone removed the old name meanwhile, the new one is its only name.
    struct stat old_file {
    }, new_file{};
    if (calls_.fstatat(dir, from, &old_file, AT_SYMLINK_NOFOLLOW) == 0 &&
        calls_.fstatat(dir, to, &new_file, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameInode(old_file, new_file)) {
      calls_.unlinkat(dir, to, 0);
    }
    return ResultFromErrno(error);
  }

  // The last resort, where the file system has no hard links: the new name is
  // made ours first by creating it exclusively (so a name that exists, or a
  // link planted there, is never taken), then the file is renamed over that
  // empty placeholder. A plain rename would replace whatever came first.
  // The placeholder stays open until then, so that it is known by its
  // descriptor and not only by its name.
  FileResult RenameOverPlaceholder(int dir, const char* from, const char* to) {
    const UniqueFd placeholder(
        calls_.openat(dir, to, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!placeholder) return ResultFromErrno(errno);
    struct stat made {};
    if (fstat(placeholder.get(), &made) != 0) return ResultFromErrno(errno);
    // Renaming the name onto itself changes nothing, but the system does it
    // holding the folder, as it holds it for every rename into it: it returns
    // only once a rename onto the name that is under way has ended (on FUSE
    // that lasts a round trip to the driver). The check below then sees what
    // that rename left, and only a rename begun after this one can still
    // come between the check and ours. Nothing else is done in between.
    calls_.renameat(dir, to, dir, to);
    // Another file renamed over the placeholder, or data written into it, is
    // someone else's now and stays.
    if (!IsPlaceholder(dir, to, made)) return ResultFromErrno(EEXIST);
    if (calls_.renameat(dir, from, dir, to) == 0) return {};
    const int error = errno;
    if (IsPlaceholder(dir, to, made)) calls_.unlinkat(dir, to, 0);
    return ResultFromErrno(error);
  }

  // Whether the name still leads to the empty file created as the
  // placeholder, and to nothing else: the same file as the open descriptor
  // (`made`), still empty, with no name added.
  bool IsPlaceholder(int dir, const char* name, const struct stat& made) {
    struct stat now {};
    return calls_.fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, made) &&
           now.st_size == 0 && now.st_nlink == made.st_nlink;
  }

  std::shared_ptr<const ListedFolder> folder_;
  RenameCalls calls_;
  std::optional<bool> hardlinks_protected_;  // read once per run
};

// Unreadable counts as on: that only costs a rename reported as refused.
bool SystemHardlinksProtected() {
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  int value = 1;
  setting >> value;
  return value != 0;
}

int SystemOpenat(int dirfd, const char* path, int flags, mode_t mode) {
  return ::openat(dirfd, path, flags, mode);
}

}  // namespace

RenameCalls SystemRenameCalls() {
  return RenameCalls{
      .renameat2 = ::renameat2,
      .linkat = ::linkat,
      .unlinkat = ::unlinkat,
      .fstatat = ::fstatat,
      .openat = SystemOpenat,
      .renameat = ::renameat,
      .hardlinks_protected = SystemHardlinksProtected,
  };
}

std::unique_ptr<engine::FolderRenamer> MakeNoReplaceRenamer(
    std::shared_ptr<const ListedFolder> folder, const RenameCalls& calls) {
  return std::make_unique<NoReplaceRenamer>(std::move(folder), calls);
}

}  // namespace posix

std::unique_ptr<engine::FolderRenamer> MakeNoReplaceRenamer(
    std::shared_ptr<const ListedFolder> folder) {
  return posix::MakeNoReplaceRenamer(std::move(folder), posix::SystemRenameCalls());
}

}  // namespace kestrova::platform
