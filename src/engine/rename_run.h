#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_error.h"
#include "engine/journal.h"
#include "engine/progress_rule.h"

namespace kestrova::engine {

// The folder whose files were listed, as the run renames in it: by names
// relative to the folder itself, never by paths rebuilt from its text, so a
// folder moved or replaced after the listing cannot send renames elsewhere.
class FolderRenamer {
 public:
  virtual ~FolderRenamer() = default;
  // Whether the folder's path still leads to the folder that was listed.
  virtual bool IsStillAtItsPath() = 0;
  // Gives the file old_name of the folder the name new_name, never replacing
  // an existing file.
  virtual FileResult Rename(const std::string& old_name, const std::string& new_name) = 0;
};

// What the system's file names may not be, as the platform tells it: the run
// refuses a request that breaks a rule before it renames anything.
struct NameRules {
  // Bytes an identifier may not hold (a separator would send files into
  // another folder, a NUL cut the name short), and the message that says so.
  std::string_view refused_in_identifier;
  std::string_view identifier_message;
  // New names may not end in "." or " " (Windows strips them from a path).
  // Every new name ends in "." and the extension, so only the extension can
  // end it so.
  bool refuses_trailing_dot_or_space = false;
  // New names may not be a device's (CON, NUL, COM1, ... with or without an extension).
  bool refuses_device_names = false;
  // The longest name the system takes, in bytes, or in UTF-16 units when
  // it counts those (Windows).
  std::size_t max_name_length = 255;
  bool counts_utf16_units = false;
};
inline constexpr std::string_view kTrailingDotOrSpaceRefusedMessage =
    "新文件名不能以 “.” 或空格结尾 ! 不能更名 ! 请更改扩展名 ！";
inline constexpr std::string_view kDeviceNameRefusedMessage =
    "新文件名不能是设备名（CON、PRN、AUX、NUL、COM1 至 COM9、LPT1 至 LPT9）! 不能更名 ! "
    "请更改文件名标识符 ！";
// What a run is asked to do: the texts exactly as the window's boxes held
// them when the run was started (raw bytes, parsed by the run) and where the
// identifier goes.
struct RunRequest {
  std::string extension;
  std::string identifier;
  std::string width;
  std::string start;
  bool in_front = true;  // the identifier before the number, else after it
  // What the system refuses in names (platform::FileNameRules()); none unless told.
  NameRules rules = {};
};

// Where a run keeps what it is about to do, so that it can be undone.
class RunJournal {
 public:
  virtual ~RunJournal() = default;
  // Once, after the refusals and the check pass and before the first rename.
  // A message refuses the run: the undo it promises could not be kept.
  virtual std::optional<std::string> Begin(RunPlan& plan) = 0;
  // A rename of the plan failed (failures are few; renames are not told).
  virtual void Failed(std::size_t index) = 0;
  // After the last rename.
  virtual void Finished(std::size_t failed_count) = 0;
};

inline constexpr std::string_view kConflictMessage =
    "有重名错误 ! 不能更名 ! 请更改文件名标识符 ！";
inline constexpr std::string_view kHiddenNameRefusedMessage =
    "新文件名不能以 “.” 开头 ! 不能更名 ! 请更改文件名标识符 ！";
inline constexpr std::string_view kFolderChangedMessage =
    "文件夹已被移动或替换 ! 不能更名 ! 请刷新文件列表 ！";
inline constexpr std::string_view kNameTooLongRefusedMessage =
    "新文件名太长 ! 不能更名 ! 请缩短文件名标识符 ！";
inline constexpr std::string_view kWidthRefusedMessage = "序号宽度不能大于 255 !";
inline constexpr std::string_view kRepeatedNamesMessage =
    "新文件名有重复 ! 不能更名 ! 请增大序号宽度 ！";
inline constexpr std::int32_t kMaxWidth = 255;
inline constexpr std::size_t kMaxReportedFailures = 20;

enum class RunStatus {
  Done,                       // both passes ran; some renames may have failed
  Conflict,                   // a file would get its own name back; nothing renamed
  IdentifierRefused,          // the identifier holds a byte the rules refuse; nothing renamed
  WidthRefused,               // the width is above kMaxWidth; nothing renamed
  HiddenNameRefused,          // the new names would start with "."; nothing renamed
  TrailingDotOrSpaceRefused,  // the new names would end in "." or " "; nothing renamed
  DeviceNameRefused,          // a new name would be a device's; nothing renamed
  NameTooLongRefused,         // the new names are longer than the system takes; nothing renamed
  NamesRepeat,                // two files would get one new name; nothing renamed
  FolderChanged,              // the folder's path leads elsewhere now; nothing renamed
  JournalRefused,             // the journal could not be written; nothing renamed
};

struct FailedRename {
  std::string old_name;  // the listed name
  std::string new_name;  // new base + "." + extension
  FileResult result;
};

struct RunOutcome {
  RunStatus status = RunStatus::Done;
  std::size_t conflict_index = 0;      // for Conflict and DeviceNameRefused
  std::vector<FailedRename> failures;  // for Done
  // The text of the error dialog to show, or empty when there is none.
  std::string message;
};

// The names a run renames, in run order: the listed names a selection
// picked (indices into them), or a plain list of names.
class SelectedNames {
 public:
  SelectedNames(std::span<const std::string> listed, std::span<const std::uint32_t> picked)
      : listed_(listed), picked_(picked), size_(picked.size()), picked_by_index_(true) {}
  SelectedNames(std::span<const std::string> names) : listed_(names), size_(names.size()) {}
  SelectedNames(const std::vector<std::string>& names)
      : SelectedNames(std::span<const std::string>(names)) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::string& operator[](std::size_t i) const {
    return listed_[picked_by_index_ ? picked_[i] : i];
  }

 private:
  std::span<const std::string> listed_;
  std::span<const std::uint32_t> picked_;
  std::size_t size_ = 0;
  bool picked_by_index_ = false;
};

// One rename run over `selected`, the names listed in `folder`, in order:
// progress set-up, the request's width and start texts parsed (ConversionError
// propagates from here, with the bar full), the refusals of the request (a
// width above kMaxWidth, an identifier with a byte the rules refuse, new
// names starting with "." or ending as the rules refuse), the refusal of a
// folder that has changed, the check pass (which also refuses device names
// when the rules say so, and two files given one new name) and the rename
// pass. With a journal, the plan is written between the two passes.
// `progress` is set up first and stepped once per file and pass; whoever
// shows it learns of that through the rule. Re-reading the file list
// afterwards is the caller's.
RunOutcome RunRename(SelectedNames selected, const RunRequest& request, ProgressRule& progress,
                     FolderRenamer& folder, RunJournal* journal = nullptr);

// "有 N 个文件未能更名 !" and a line "old → new：reason" for each of the first
// kMaxReportedFailures, then "……" when there are more.
std::string FailureReport(std::span<const FailedRename> failures);
// The same report of `count` failures, of which `first` holds the first
// kMaxReportedFailures (or all, when there are fewer).
std::string FailureReport(std::size_t count, std::span<const FailedRename> first);

}  // namespace kestrova::engine
