#pragma once

#include <string>

namespace kestrova::engine {

// Why something done to a file failed: a rename, a removal, a journal's
// file or a path opened; each cause has one Chinese reason (ReasonText),
// and only Other carries the system's own words.
enum class FileError {
  None,
  TargetExists,
  NotFound,
  PermissionDenied,
  NameTooLong,
  InvalidName,  // the file system refuses the name
  InUse,        // another program holds the file
  ReadOnly,     // the medium or file system is read-only
  NoSpace,
  NotAFolder,
  SymbolicLink,
  NotTheRunsFile,  // undo: another file holds the run's new name
  Other,
};

struct FileResult {
  FileError error = FileError::None;
  // The system's own words, for FileError::Other; for TargetExists, the
  // name that is really there when a medium that ignores letter case finds
  // another spelling of the name asked for.
  std::string system_message;

  bool ok() const { return error == FileError::None; }
};

// The reason shown for one failed rename.
std::string ReasonText(const FileResult& result);
// The reason shown for a path that cannot be opened: the same causes,
// worded for a path, which need not name a file ("不存在", "路径太长"), and
// the system's words left to the caller.
std::string PathReasonText(const FileResult& result);

}  // namespace kestrova::engine
