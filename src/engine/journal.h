#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::engine {

// The journal of one run: what it was about to rename, written before the
// first rename, so that the run can be undone even when it was cut short.
//
// The file is "KSTRVJNL", a 32-bit version, then records. Each record is a
// type byte, a 32-bit payload length, the payload and a CRC-32 of the type,
// the length and the payload; integers are little-endian. The plan is a header
// record, one record per rename and an end record holding the count, all
// written at once; a run appends a record per failed rename, a finished record
// after its last rename, and an undo appends an undone record. A file that
// stops before the end record was cut while its plan was written (before any
// rename); one that goes wrong anywhere else before it is damaged; one that
// stops after it is a run that is still going or was cut short.
//
// Version 2 adds what tells the run's files from others under the same names:
// the header names the folder's volume, and each rename record the identity
// its file had before the run. Version 1 journals, written by earlier builds,
// are read as they were written.
inline constexpr std::string_view kJournalMagic = "KSTRVJNL";
inline constexpr std::uint32_t kJournalVersion = 2;

// Which folder it is: its volume and its number there (the device and inode
// on Linux, the volume serial number and file index on Windows).
struct FolderId {
  std::uint64_t volume = 0;
  std::uint64_t number = 0;
  bool operator==(const FolderId&) const = default;
};

// What tells one file from another under the same name: its number on the
// volume where the volume keeps numbers, else its size and modification
// time, which survive a card taken out and put back.
struct FileIdentity {
  enum class Kind : std::uint8_t { Unknown, Regular, Link, Other };
  Kind kind = Kind::Unknown;  // Unknown: nothing could be learned of the file
  std::uint64_t number = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t born_ns = 0;  // zero where the file system keeps no birth time
  bool operator==(const FileIdentity&) const = default;
};

struct PlannedRename {
  PlannedRename() = default;
  PlannedRename(std::string old_name_, std::string new_name_, FileIdentity identity_ = {})
      : old_name(std::move(old_name_)), new_name(std::move(new_name_)), identity(identity_) {}

  std::string old_name;
  std::string new_name;
  FileIdentity identity;  // the file before the run (Unknown in a version 1 journal)
};

struct JournalRun {
  std::uint32_t version = kJournalVersion;
  std::string folder;  // the path the run renamed in, raw bytes
  FolderId folder_id;
  // What names the folder's volume whatever it is mounted as (a file system
  // UUID, a volume serial), empty where the system gives none; and whether
  // the volume keeps its files' numbers from one mount to the next.
  std::string volume;
  bool numbers_kept = false;
  std::int64_t time_ns = 0;   // when the plan was written, since the epoch
  std::int64_t pid = 0;       // of the process that ran it
  std::uint64_t planned = 0;  // the number of renames in the plan
  // Where each rename record starts in the file, when the plan was read.
  std::vector<std::uint64_t> rename_at;
  std::vector<std::uint64_t> failed;  // indices whose rename failed
  // Set by the finished record: after the last rename, or when the user
  // chose to keep the names of a run that was cut short (then not complete).
  bool finished = false;
  bool complete = false;
  std::uint64_t failed_count = 0;
  bool undone = false;

  // Whether the journal tells the run's files apart from others.
  bool identifies_files() const { return version >= 2; }
};

// The plan of a run as the journal takes it: the old and the new name of each
// rename, composed on request, in order.
class RunPlan {
 public:
  virtual ~RunPlan() = default;
  virtual std::size_t size() const = 0;
  // The old name stays where it is for the plan's life; a new name may be
  // made afresh at each call.
  virtual const std::string& OldName(std::size_t index) = 0;
  virtual const std::string& NewName(std::size_t index) = 0;
};

// The plan in pieces, for a plan written as it is composed: the start (the
// magic and the header), then each rename in the plan's order, then the end.
void EncodePlanStart(std::string& out, const JournalRun& header, std::uint64_t planned);
void EncodeRename(std::string& out, std::string_view old_name, std::string_view new_name,
                  const FileIdentity& identity);
void EncodePlanEnd(std::string& out, std::uint64_t planned);
std::string EncodeFailed(std::uint64_t index);
std::string EncodeFinished(std::uint64_t failed_count, bool complete);
std::string EncodeUndone(std::uint64_t renamed_back);

// A journal file's bytes, read where asked: the reader takes what the
// records say, never what the file's size says, so a file of any size costs
// what its records hold.
class JournalSource {
 public:
  virtual ~JournalSource() = default;
  // Up to `size` bytes from `offset` into `out` (fewer at the end of the
  // file); a problem, or empty.
  virtual std::string ReadAt(std::uint64_t offset, std::size_t size, std::string& out) = 0;
};

struct JournalReading {
  JournalRun run;
  std::string problem;  // empty when the journal is sound
  // The plan stops before its end record: it was cut while it was written,
  // before any rename could run under it.
  bool torn_plan = false;

  bool ok() const { return problem.empty(); }
};

// Reads a journal. With header_only, only the magic and the header record are
// read. A journal is believed only when each of its names is a plain name of
// the folder (not empty, not "." or "..", at most kMaxNameBytes, no "/", no
// NUL and none of `refused_in_names`), each rename's two names differ and no
// new name repeats: undo removes or renames by these names, and a journal
// that anyone could have written must not reach past the folder. The plan is
// checked as it streams past; only where each rename starts is kept.
JournalReading ReadJournal(JournalSource& source, bool header_only = false,
                           std::string_view refused_in_names = {});
inline constexpr std::size_t kMaxNameBytes = 255;

// The renames of a plan, by index.
class PlannedRenames {
 public:
  virtual ~PlannedRenames() = default;
  virtual std::size_t size() const = 0;
  // Null when the rename cannot be read (the file changed since it was checked).
  virtual const PlannedRename* At(std::size_t index) = 0;
};

// The renames of a run read from its journal as they are asked for, a block
// at a time, in either direction: an undo goes through them last first.
class JournalRenames final : public PlannedRenames {
 public:
  // `rename_at` as the reading of the journal gave it, kept by the caller.
  JournalRenames(JournalSource& source, std::uint32_t version,
                 std::span<const std::uint64_t> rename_at)
      : source_(source), version_(version), rename_at_(rename_at) {}
  std::size_t size() const override { return rename_at_.size(); }
  const PlannedRename* At(std::size_t index) override;

 private:
  JournalSource& source_;
  std::uint32_t version_;
  std::span<const std::uint64_t> rename_at_;
  std::string block_;
  std::uint64_t block_at_ = 0;
  std::uint64_t last_at_ = 0;
  PlannedRename rename_;
};

// What the last record of a journal says, read from its last bytes alone
// (kLastMarkBytes of them, or fewer when the file is shorter): a run found
// finished or undone this way needs no reading of its plan.
enum class LastMark { Unknown, Finished, Undone };
inline constexpr std::size_t kLastMarkBytes = 18;
LastMark ReadLastMark(std::string_view tail);

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace kestrova::engine
