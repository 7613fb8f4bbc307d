/*
 * Finds, checks and opens the per-user folder of undo records, and supplies the POSIX calls that
 * create, read, append to, lock, sync and remove files in it. OpenFolder comes first: the file
 * calls take its handle and work relative to that descriptor, so moving the path later does not
 * redirect them. Write, Flush, FlushFolder and ReadAt report failure as text, with an empty string
 * for success. A second group works on a ListedFolder instead, and describes folders, volumes and
 * entries by kind, number, size and times.
 */
#include "platform/journal_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/visible_text.h"
#include "platform/errno_reason.h"
#include "platform/posix/listed_folder_handle.h"
#include "platform/posix/unique_fd.h"
#include "platform/renamer.h"

namespace kestrova::platform {

// An absolute XDG_STATE_HOME wins: "/s" gives "/s/kestrova". Otherwise an absolute HOME of "/h"
// gives "/h/.local/state/kestrova". An empty result means there is no usable base, which
// OpenFolder turns into a problem text.
std::string JournalFolderPath() {
  // A relative XDG_STATE_HOME is ignored, as the base directory rules say.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/kestrova";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/kestrova";
  return {};
}

namespace journal {

struct Folder {
  posix::UniqueFd fd;
};
struct File {
  posix::UniqueFd fd;
};
// The delete has to stand where Folder is a complete type, or its UniqueFd member would not be
// destroyed.
void Close::operator()(Folder* folder) const {
  delete folder;
}
void Close::operator()(File* file) const {
  delete file;
}

namespace {

using engine::Quoted;
using posix::FolderFd;
using posix::UniqueFd;

// Makes the folder and those above it that are missing, each 0700.
bool MakeFolders(const std::string& path) {
  // Searching from index 1 skips the root slash, so "/h/.local/state" tries "/h", "/h/.local" and
  // then the whole path, where find gives npos and ends the loop. EEXIST also comes back for
  // something that is not a folder; OpenFolder finds that out with O_DIRECTORY.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// The seconds are widened before multiplying, and tv_nsec counts forward even before 1970: -1 s
// with 500000000 ns gives -500000000.
std::int64_t Nanoseconds(const struct statx_timestamp& time) {
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// A volume a file system UUID names: ext2/3/4 and btrfs give the folder's
// file system id from it. Where the kernel's device backs the volume, its
// UUID link under /dev/disk/by-uuid names it too (a FAT or exFAT card's
// serial); FUSE volumes have neither.
std::string VolumeName(int fd, const struct statfs& fs) {
  constexpr long kExt = 0xEF53;
  constexpr long kBtrfs = 0x9123683E;
  if (fs.f_type == kExt || fs.f_type == kBtrfs) {
    // The fields of f_fsid are not portably accessible, so its bytes are copied out. Words 0x1a
    // and 0x2b give "fsid:0000001a0000002b"; two zero words mean no id, and the search by device
    // follows.
    int words[2];
    static_assert(sizeof words == sizeof fs.f_fsid);
    std::memcpy(words, &fs.f_fsid, sizeof words);
    if (words[0] != 0 || words[1] != 0) {
      char name[32];
      std::snprintf(name, sizeof name, "fsid:%08x%08x", unsigned(words[0]), unsigned(words[1]));
      return name;
    }
  }
  struct stat st {};
  // Major number 0 marks a device number made up by the kernel, with no block device behind it, so
  // no link could match.
  if (fstat(fd, &st) != 0 || major(st.st_dev) == 0) return {};
  DIR* dir = opendir("/dev/disk/by-uuid");
  if (!dir) return {};
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    struct stat device {};
    // Flag 0 follows the link to the device node, whose st_rdev is then compared with the st_dev
    // of the folder.
    if (entry->d_name[0] == '.' || fstatat(dirfd(dir), entry->d_name, &device, 0) != 0) continue;
    if (S_ISBLK(device.st_mode) && device.st_rdev == st.st_dev) {
      found = std::string("uuid:") + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

// The journal folder, open, after the same checks as the single-instance
// guard's: ours, and writable by no one else.
OpenedFolder OpenFolder(bool create) {
  OpenedFolder folder;
  UniqueFd fd;
  folder.path = JournalFolderPath();
  if (folder.path.empty()) {
    folder.problem = "没有可存放撤销记录的文件夹 (neither XDG_STATE_HOME nor HOME is set)";
    return folder;
  }
  if (create && !MakeFolders(folder.path)) {
    folder.problem = Quoted(folder.path) + "：" + ErrnoReason(errno);
    return folder;
  }
  // The folder itself is never a link; the folders above it are the user's own.
  fd = UniqueFd(open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // Absence is an answer and not a problem when the caller did not ask for creation; with create
    // set, the same error is reported as text.
    if (errno == ENOENT && !create) {
      folder.absent = true;
      return folder;
    }
    // Saved first, because lstat may overwrite errno. The lstat is needed since a link refused
    // under O_DIRECTORY can be reported as ENOTDIR, which would not tell the user about the link.
    const int error = errno;
    struct stat link {};
    folder.problem = Quoted(folder.path) + "：" +
                     (lstat(folder.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
                          ? std::string("是符号链接 (a symbolic link)")
                          : ErrnoReason(error));
    return folder;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    folder.problem = Quoted(folder.path) + "：" + ErrnoReason(errno);
  } else if (st.st_uid != geteuid()) {
    folder.problem = Quoted(folder.path) + "：属于其他用户 (owned by another user)";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    folder.problem = Quoted(folder.path) + "：其他用户可以写入 (writable by other users)";
  }
  // The handle is set only when every check has passed, so a folder with a problem never carries
  // one.
  if (folder.problem.empty()) folder.folder.reset(new Folder{std::move(fd)});
  return folder;
}

std::vector<std::string> ListNames(Folder& folder) {
  std::vector<std::string> names;
  // Opening "." anew gives this reading its own position; a duplicate of the descriptor would
  // share it, and a second listing could start at the end. The names come unfiltered, "." and ".."
  // among them, and a folder that cannot be opened gives an empty list.
  const int fd = openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    // fdopendir takes over the descriptor only on success; after that closedir closes it.
    close(fd);
    return names;
  }
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

// O_EXCL makes an existing name, even a dangling link, fail with EEXIST, so an earlier record is
// never reopened or truncated here.
FileHandle CreateLocked(Folder& folder, const std::string& name, std::string& problem) {
  UniqueFd fd(openat(folder.fd.get(), name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    problem = ErrnoReason(errno);
    return nullptr;
  }
  flock(fd.get(), LOCK_EX | LOCK_NB);
  return FileHandle(new File{std::move(fd)});
}

FileHandle OpenExisting(Folder& folder, const std::string& name, bool append,
                        std::string& problem) {
  const int flags = append ? O_WRONLY | O_APPEND : O_RDONLY;
  // O_NONBLOCK keeps a FIFO under this name from blocking the open until its other end appears;
  // the regular-file check below then turns it away.
  UniqueFd fd(openat(folder.fd.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    problem = errno == ELOOP ? "是符号链接，不是撤销记录 (a symbolic link)" : ErrnoReason(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    problem = ErrnoReason(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "不是普通文件 (not a regular file)";
  } else if (st.st_uid != geteuid()) {
    problem = "属于其他用户 (owned by another user)";
  }
  // This tests the caller's string, so it must be empty on entry: text left from an earlier call
  // would make a good file count as refused.
  if (!problem.empty()) return nullptr;
  return FileHandle(new File{std::move(fd)});
}

// One write may take only part of the bytes: if 60 of 100 are taken, the loop goes on with the
// last 40. After an error the part already written stays in the file.
std::string Write(File& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file.fd.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return ErrnoReason(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::string Flush(File& file) {
  return fsync(file.fd.get()) == 0 ? std::string() : ErrnoReason(errno);
}

// Syncing a file does not promise that its name is on disk; a created or removed entry needs the
// folder synced as well.
std::string FlushFolder(Folder& folder) {
  return fsync(folder.fd.get()) == 0 ? std::string() : ErrnoReason(errno);
}

// Reaching the end of the file is not an error: 100 bytes asked at offset 50 of a 120-byte file
// leave 70 in out, so callers must check its size. A failure clears out, and pread leaves the file
// position alone.
std::string ReadAt(File& file, std::uint64_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read_now =
        pread(file.fd.get(), out.data() + got, size - got, static_cast<off_t>(offset + got));
    if (read_now < 0 && errno == EINTR) continue;
    if (read_now < 0) {
      out.clear();
      return ErrnoReason(errno);
    }
    if (read_now == 0) break;
    got += static_cast<std::size_t>(read_now);
  }
  out.resize(got);
  return {};
}

// A failed fstat gives 0, the same as an empty file.
std::uint64_t SizeOf(File& file) {
  struct stat st {};
  return fstat(file.fd.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::int64_t ModifiedNs(File& file) {
  struct stat st {};
  if (fstat(file.fd.get(), &st) != 0) return 0;
  return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The lock belongs to the open file and not to the process, so a second open of the same record,
// even in this process, finds it HeldElsewhere. It ends when the last descriptor of that opening
// closes.
Locking Lock(File& file) {
  if (flock(file.fd.get(), LOCK_EX | LOCK_NB) == 0) return Locking::Locked;
  return errno == EWOULDBLOCK ? Locking::HeldElsewhere : Locking::Failed;
}

void Remove(Folder& folder, const std::string& name) {
  unlinkat(folder.fd.get(), name.c_str(), 0);
}

std::int64_t CurrentProcessId() {
  return getpid();
}

// Signal 0 only tests for existence. EPERM means a live process of another user, so only ESRCH
// counts as gone. Zero and negative ids must not reach kill, which would take them as process
// groups.
bool ProcessIsGone(std::int64_t pid) {
  return pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

std::string_view RefusedInNames() {
  return {};
}

FolderNow DescribeFolder(const std::string& path) {
  FolderNow now;
  now.folder = ListedFolder::Open(path);
  // Only ENOENT counts as missing; a folder that cannot be opened for lack of permission still
  // exists.
  now.exists = now.folder->ok() || now.folder->error() != ENOENT;
  if (!now.folder->ok()) return now;
  struct statx born {};
  // The empty path with AT_EMPTY_PATH asks about the open descriptor, so the answer is for the
  // very folder opened. The mask must be checked because statx succeeds even where the file system
  // records no birth time.
  if (statx(FolderFd(*now.folder), "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 &&
      (born.stx_mask & STATX_BTIME) != 0)
    now.born_ns = Nanoseconds(born.stx_btime);
  now.volume = VolumeOf(*now.folder).name;
  return now;
}

// When fstatfs fails, the Volume is returned with its default values.
Volume VolumeOf(const ListedFolder& folder) {
  // FAT and exFAT number files by where their entries are, FUSE drivers as
  // they go, network file systems as the server does: none keeps a number
  // from one mount to the next.
  constexpr long kFat = 0x4d44, kExfat = 0x2011BAB0, kFuse = 0x65735546;
  constexpr long kCifs = 0xFF534D42, kSmb2 = 0xFE534D42;
  Volume volume;
  struct statfs fs {};
  if (fstatfs(FolderFd(folder), &fs) != 0) return volume;
  const long type = static_cast<long>(fs.f_type);
  volume.numbers_kept =
      type != kFat && type != kExfat && type != kFuse && type != kCifs && type != kSmb2;
  volume.name = VolumeName(FolderFd(folder), fs);
  return volume;
}

engine::FileIdentity IdentifyEntry(const ListedFolder& folder, const std::string& name) {
  using Kind = engine::FileIdentity::Kind;
  engine::FileIdentity identity;
  struct statx st {};
  // A link is described itself and not its target. An entry that cannot be read gives the default
  // identity.
  if (statx(FolderFd(folder), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
            STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0)
    return identity;
  identity.kind = S_ISREG(st.stx_mode)   ? Kind::Regular
                  : S_ISLNK(st.stx_mode) ? Kind::Link
                                         : Kind::Other;
  identity.number = st.stx_ino;
  identity.size = st.stx_size;
  identity.modified_ns = Nanoseconds(st.stx_mtime);
  if ((st.stx_mask & STATX_BTIME) != 0) identity.born_ns = Nanoseconds(st.stx_btime);
  return identity;
}

// Each entry, hidden ones included, takes one pacer step before it is added. If the folder cannot
// be opened, names is left as it was.
void ReadEntryNames(const ListedFolder& folder, Pacer& pacer, engine::ListedNames& names) {
  const int fd = openat(FolderFd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    pacer.Step();
    names.Add(entry->d_name);
  }
  closedir(dir);
}

// The link count tells two names from two spellings: where case is ignored, "a.txt" and "A.txt"
// can reach one inode with a count of 1, which gives false. A rename stopped between linkat and
// unlinkat leaves two real names, which gives true.
bool AreLinksOfOneFile(const ListedFolder& folder, const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  const int fd = FolderFd(folder);
  return fstatat(fd, a.c_str(), &first, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstatat(fd, b.c_str(), &second, AT_SYMLINK_NOFOLLOW) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino && first.st_nlink >= 2 &&
         S_ISREG(first.st_mode);
}

// Flag 0 removes files and links but fails on a folder, and a link's target is untouched.
engine::FileResult RemoveEntry(const ListedFolder& folder, const std::string& name) {
  return unlinkat(FolderFd(folder), name.c_str(), 0) == 0 ? engine::FileResult{}
                                                          : ResultFromErrno(errno);
}

std::string ErrorReason(int error) {
  return ErrnoReason(error);
}

bool IsNotFound(int error) {
  return error == ENOENT;
}

}  // namespace journal
}  // namespace kestrova::platform
