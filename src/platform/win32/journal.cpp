#include "platform/journal.h"

// The journal is not written on Windows yet: runs there cannot be undone,
// and no run is ever offered for undo.
namespace kestrova::platform {

std::string JournalFolderPath() {
  return {};
}

std::unique_ptr<engine::RunJournal> MakeRunJournal(std::shared_ptr<const ListedFolder>) {
  return nullptr;
}

UndoOffer FindLastRun(const std::string&) {
  return {};
}

UndoOffer FindCutShortRun() {
  return {};
}

UndoResult CarryOutUndo(const UndoOffer&) {
  UndoResult result;
  result.problem = "撤销记录在 Windows 上尚未实现 (no journal on Windows yet)";
  return result;
}

std::string KeepNames(const UndoOffer&) {
  return {};
}

}  // namespace kestrova::platform
