#pragma once

// What each system gives the journal: a handful of calls over the journal
// folder and its files, and over the folder a run renamed in. The journal's
// logic (platform/journal.cpp) is written once over these.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/undo.h"
#include "platform/interval_pacer.h"
#include "platform/journal.h"
#include "platform/listed_folder.h"

namespace kestrova::platform::journal {

// Calls a keep-alive at a step when its interval has passed since the last
// call (or since the pacer was made). It reads the system's coarse clock, a
// few nanoseconds a step: a plan of a million names steps two million times.
class Pacer {
 public:
  static constexpr std::chrono::milliseconds kInterval{50};
  explicit Pacer(const KeepAlive& keep_alive);
  void Step();
  bool active() const { return static_cast<bool>(keep_alive_); }

 private:
  const KeepAlive& keep_alive_;
  IntervalPacer pacer_;
};

// Runs one blocking call (a flush to a slow disk) on a thread of its own
// while this thread steps the pacer; the call's result.
template <typename Call>
auto KeptAlive(Pacer& pacer, Call call) {
  if (!pacer.active()) return call();
  auto done = std::async(std::launch::async, std::move(call));
  while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) pacer.Step();
  return done.get();
}

// The journal folder and a file in it, open; each system's file knows what
// they hold.
struct Folder;
struct File;
struct Close {
  void operator()(Folder* folder) const;
  void operator()(File* file) const;
};
using FolderHandle = std::unique_ptr<Folder, Close>;
using FileHandle = std::unique_ptr<File, Close>;

struct OpenedFolder {
  FolderHandle folder;
  std::string path;
  std::string problem;  // why it could not be opened; empty when open or absent
  bool absent = false;  // not there, and not to be made
};
// The journal folder, made first when `create`, after the checks that keep
// it the user's own (not a link, not another user's, not open to others).
OpenedFolder OpenFolder(bool create);

// The names of the folder's entries, in no order.
std::vector<std::string> ListNames(Folder& folder);
// A file made new (never through a link, never over a file that is there)
// and locked as a run holds it; null and the problem when it cannot be.
FileHandle CreateLocked(Folder& folder, const std::string& name, std::string& problem);
// An existing journal file, for reading or appending, refusing a link,
// anything but a regular file, and another user's file.
FileHandle OpenExisting(Folder& folder, const std::string& name, bool append, std::string& problem);
// Each a problem, or empty.
std::string Write(File& file, std::string_view bytes);
std::string Flush(File& file);
std::string FlushFolder(Folder& folder);  // its entries on the disk, a new file's among them
std::string ReadAt(File& file, std::uint64_t offset, std::size_t size, std::string& out);
std::uint64_t SizeOf(File& file);  // 0 when it cannot be told
std::int64_t ModifiedNs(File& file);
// The lock a run holds on its file while it renames, taken without waiting:
// false when another process holds it.
enum class Locking { Locked, HeldElsewhere, Failed };
Locking Lock(File& file);
void Remove(Folder& folder, const std::string& name);

std::int64_t CurrentProcessId();
// Whether the process has ended, as far as the system can tell.
bool ProcessIsGone(std::int64_t pid);
// Bytes a journal's names may not hold beyond "/" and NUL ("\\" and ":" on Windows).
std::string_view RefusedInNames();

// A folder as it is now, for finding and undoing a run in it.
struct FolderNow {
  std::shared_ptr<const ListedFolder> folder;  // opened at the path
  bool exists = true;                          // false when nothing is at the path
  std::int64_t born_ns = 0;                    // zero where no birth time is kept
  // Whether the folder's id names its volume across mounts (a volume serial)
  // rather than as it is attached now (a device number).
  bool volume_id_is_stable = false;
  std::string volume;  // see VolumeOf
};
FolderNow DescribeFolder(const std::string& path);

// What names the folder's volume whatever it is mounted as (empty where the
// system tells nothing), and whether the volume keeps its files' numbers
// from one mount to the next.
struct Volume {
  std::string name;
  bool numbers_kept = false;
};
Volume VolumeOf(const ListedFolder& folder);
// The entry of this name in the folder, not what a link leads to.
engine::FileIdentity IdentifyEntry(const ListedFolder& folder, const std::string& name);
// Every entry's name as the system lists it (files, folders and hidden names
// alike, since any of them can hold a name), a step of the pacer a name.
void ReadEntryNames(const ListedFolder& folder, Pacer& pacer, engine::ListedNames& names);
// Whether two different names are two links of one regular file.
bool AreLinksOfOneFile(const ListedFolder& folder, const std::string& a, const std::string& b);
// Removes one name of the folder.
engine::FileResult RemoveEntry(const ListedFolder& folder, const std::string& name);
// Why a folder or file could not be opened: the system's error code in words.
std::string ErrorReason(int error);
bool IsNotFound(int error);

// What an undo does in the run's folder: the calls above unless a test has
// slowed them down.
struct UndoCalls {
  std::unique_ptr<engine::FolderRenamer> (*renamer)(std::shared_ptr<const ListedFolder> folder);
  // The folder's names exactly as listed, every entry, a step of the pacer a name.
  std::unique_ptr<engine::FolderView> (*read_names)(std::shared_ptr<const ListedFolder> folder,
                                                    Pacer& pacer);
  // Removes one name of the folder.
  engine::FileResult (*remove)(const ListedFolder& folder, const std::string& name);
};
UndoCalls SystemUndoCalls();
UndoCalls& CurrentUndoCalls();

}  // namespace kestrova::platform::journal
