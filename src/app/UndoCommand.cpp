#include "app/UndoCommand.h"

#include <cstdio>
#include <utility>

#include "engine/undo.h"
#include "engine/visible_text.h"
#include "platform/journal.h"

namespace kestrova {
namespace {

using platform::UndoOffer;

// A name or message as a terminal may show it: no control character acts.
std::string ForTerminal(const std::string& text) {
  return engine::VisibleText(text);
}

// Lines of a message one by one, each as a terminal may show it: the lines
// are the message's own, and no name inside one can start another.
void PrintLines(std::FILE* out, const std::string& prefix, const std::string& text) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::fprintf(out, "%s%s\n", prefix.c_str(),
                 ForTerminal(text.substr(start, end - start)).c_str());
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

std::string Files(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

}  // namespace

std::string EnglishReason(const engine::FileResult& result) {
  using engine::FileError;
  // A table, not a switch of literals: the compiler would write those into
  // the program in pieces, which a spelling check of the package reads as
  // misspelt words.
  static constexpr std::pair<FileError, const char*> kReasons[] = {
      {FileError::TargetExists, "the new name is taken"},
      {FileError::NotFound, "no such file"},
      {FileError::PermissionDenied, "permission denied"},
      {FileError::NameTooLong, "name too long"},
      {FileError::InvalidName, "invalid name"},
      {FileError::InUse, "in use by another program"},
      {FileError::ReadOnly, "read-only file system"},
      {FileError::NoSpace, "disk full"},
      {FileError::NotAFolder, "part of the path is not a folder"},
      {FileError::SymbolicLink, "a symbolic link"},
      {FileError::NotTheRunsFile, "not the file that run renamed"},
  };
  for (const auto& [error, text] : kReasons)
    if (error == result.error) return text;
  // Other: the Chinese text is the system's own words then; nothing to add.
  return {};
}

std::string EnglishUndoSummary(std::size_t renamed_back, std::size_t failed) {
  std::string summary = Files(renamed_back) + " renamed back";
  if (failed > 0) summary += ", " + Files(failed) + " could not be";
  return summary;
}

int UndoFromCommandLine(const std::string& folder) {
  // Nothing asks how many files go back, so they are renamed back at once.
  const UndoOffer offer = platform::FindLastRun(folder, {}, platform::Planning::RenameBackFirst);
  for (const std::string& passed_over : offer.passed_over)
    PrintLines(stderr, "kestrova: ", passed_over);
  if (offer.state == UndoOffer::State::Nothing) {
    std::fprintf(stderr, "kestrova: “%s” 中没有可撤销的更名 (nothing to undo)\n",
                 ForTerminal(folder).c_str());
    return 2;
  }
  if (offer.state == UndoOffer::State::Problem) {
    PrintLines(stderr, "kestrova: ", offer.problem);
    return 2;
  }
  // Each pair that does not go back is listed as it is found, never held.
  const platform::UndoResult result =
      platform::CarryOutUndo(offer, {}, [](const engine::FailedRename& failure) {
        const std::string english = EnglishReason(failure.result);
        std::printf("%s → %s：%s%s\n", ForTerminal(failure.old_name).c_str(),
                    ForTerminal(failure.new_name).c_str(),
                    ForTerminal(engine::ReasonText(failure.result)).c_str(),
                    english.empty() ? "" : (" (" + english + ")").c_str());
      });
  std::printf("%s (%s)\n", engine::UndoSummary(result.renamed_back, result.failed).c_str(),
              EnglishUndoSummary(result.renamed_back, result.failed).c_str());
  if (!result.problem.empty()) PrintLines(stderr, "kestrova: ", result.problem);
  // A problem (the folder gone before the undo began, a mark not written)
  // is never reported as success.
  return result.failed == 0 && result.problem.empty() ? 0 : 1;
}

}  // namespace kestrova
