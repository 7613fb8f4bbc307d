#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
// stops or goes wrong anywhere before the end record is damaged; one that
// stops after it is a run that is still going or was cut short.
inline constexpr std::string_view kJournalMagic = "KSTRVJNL";
inline constexpr std::uint32_t kJournalVersion = 1;

struct PlannedRename {
  std::string old_name;
  std::string new_name;
};

struct JournalRun {
  std::string folder;  // the path the run renamed in, raw bytes
  std::uint64_t folder_device = 0;
  std::uint64_t folder_inode = 0;
  std::int64_t time_ns = 0;            // when the plan was written, since the epoch
  std::int64_t pid = 0;                // of the process that ran it
  std::vector<PlannedRename> renames;  // empty when only the header was read
  std::uint64_t planned = 0;           // the number of renames in the plan
  std::vector<std::uint64_t> failed;   // indices whose rename failed
  // Set by the finished record: after the last rename, or when the user
  // chose to keep the names of a run that was cut short (then not complete).
  bool finished = false;
  bool complete = false;
  std::uint64_t failed_count = 0;
  bool undone = false;
};

// The plan of a run as the journal takes it: the old and the new name of each
// rename, composed on request, in order.
class RunPlan {
 public:
  virtual ~RunPlan() = default;
  virtual std::size_t size() const = 0;
  virtual const std::string& OldName(std::size_t index) = 0;
  virtual const std::string& NewName(std::size_t index) = 0;
};

// A plan given whole, as a journal read back holds it.
class GivenPlan final : public RunPlan {
 public:
  explicit GivenPlan(std::vector<PlannedRename> renames) : renames_(std::move(renames)) {}
  std::size_t size() const override { return renames_.size(); }
  const std::string& OldName(std::size_t index) override { return renames_[index].old_name; }
  const std::string& NewName(std::size_t index) override { return renames_[index].new_name; }

 private:
  std::vector<PlannedRename> renames_;
};

// Appends the whole plan to `out`: magic, header, renames, end record.
void EncodePlan(std::string& out, const JournalRun& header, RunPlan& plan);
// The same in pieces, for a plan written as it is composed: the start (the
// magic and the header), then each rename in the plan's order, then the end.
void EncodePlanStart(std::string& out, const JournalRun& header, std::uint64_t planned);
void EncodeRename(std::string& out, std::string_view old_name, std::string_view new_name);
void EncodePlanEnd(std::string& out, std::uint64_t planned);
std::string EncodeFailed(std::uint64_t index);
std::string EncodeFinished(std::uint64_t failed_count, bool complete);
std::string EncodeUndone(std::uint64_t renamed_back);

struct JournalReading {
  JournalRun run;
  std::string problem;  // empty when the journal is sound

  bool ok() const { return problem.empty(); }
};

// Reads a journal. With header_only, only the magic and the header record are
// read (the rest of `bytes` may be missing). A journal is believed only when
// each of its names is a plain name of the folder (not empty, not "." or
// "..", at most kMaxNameBytes, no "/", no NUL and none of
// `refused_in_names`), each rename's two names differ and no new name
// repeats: undo removes or renames by these names, and a journal that
// anyone could have written must not reach past the folder.
JournalReading DecodeJournal(std::string_view bytes, bool header_only = false,
                             std::string_view refused_in_names = {});
inline constexpr std::size_t kMaxNameBytes = 255;

// What the last record of a journal says, read from its last bytes alone
// (kLastMarkBytes of them, or fewer when the file is shorter): a run found
// finished or undone this way needs no reading of its plan.
enum class LastMark { Unknown, Finished, Undone };
inline constexpr std::size_t kLastMarkBytes = 18;
LastMark ReadLastMark(std::string_view tail);

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace kestrova::engine
