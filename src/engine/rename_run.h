#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "progress_rule.h"

namespace kestrova::engine {

enum class RenameError { None, TargetExists, NotFound, PermissionDenied, NameTooLong, Other };

struct RenameResult {
  RenameError error = RenameError::None;
  std::string system_message;  // the system's own words, for RenameError::Other

  bool ok() const { return error == RenameError::None; }
};

// Gives a file a new path and never replaces an existing file.
class Renamer {
 public:
  virtual ~Renamer() = default;
  virtual RenameResult Rename(const std::string& old_path, const std::string& new_path) = 0;
};

// The run's settings, read from the window at the moment the run needs each.
class RunSettings {
 public:
  virtual ~RunSettings() = default;
  virtual std::string FolderText() = 0;
  virtual std::string ExtensionText() = 0;
  virtual std::string IdentifierText() = 0;
  virtual bool InFront() = 0;
  virtual std::string WidthText() = 0;
  virtual std::string StartText() = 0;
};

inline constexpr std::string_view kConflictMessage =
    "有重名错误 ! 不能更名 ! 请更改文件名标识符 ！";
inline constexpr std::string_view kIdentifierRefusedMessage =
    "文件名标识符中不能含有 “/” ! 不能更名 ! 请更改文件名标识符 ！";
inline constexpr std::string_view kWidthRefusedMessage = "序号宽度不能大于 255 !";
inline constexpr std::int32_t kMaxWidth = 255;
inline constexpr std::size_t kMaxReportedFailures = 20;

enum class RunStatus {
  Done,               // both passes ran; some renames may have failed
  Conflict,           // a file would get its own name back; nothing renamed
  IdentifierRefused,  // the identifier holds "/" or a NUL; nothing renamed
  WidthRefused,       // the width is above kMaxWidth; nothing renamed
};

struct FailedRename {
  std::string old_name;  // the listed name
  std::string new_name;  // new base + "." + extension
  RenameResult result;
};

struct RunOutcome {
  RunStatus status = RunStatus::Done;
  std::size_t conflict_index = 0;      // for Conflict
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

// One rename run over `selected`, in order: progress set-up, the width and
// start texts parsed (ConversionError propagates from here, with the bar
// full), the refusals, the check pass and the rename pass. Re-reading the
// file list afterwards is the caller's.
RunOutcome RunRename(SelectedNames selected, RunSettings& settings, ProgressIndicator& progress,
                     Renamer& renamer);

// The reason shown for one failed rename.
std::string ReasonText(const RenameResult& result);
// "有 N 个文件未能更名 !" and a line "old → new：reason" for each of the first
// kMaxReportedFailures, then "……" when there are more.
std::string FailureReport(std::span<const FailedRename> failures);

}  // namespace kestrova::engine
