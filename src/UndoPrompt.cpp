#include "UndoPrompt.h"

#include <QApplication>
#include <QScopeGuard>
#include <cstdio>

#include "engine/undo.h"
#include "platform/journal.h"
#include "platform/name_text.h"
#include "widgets/BusyWindow.h"
#include "widgets/error_display.h"

namespace kestrova {
namespace {

using platform::NameToText;
using platform::UndoOffer;
using widgets::AskYesNo;
using widgets::ShowErrorDialog;

// Does `work` (given the keep-alive to call) on the UI thread with the
// window alive but deaf, under the wait cursor; what was typed meanwhile is
// dropped before the cursor comes back.
template <typename Work>
auto WhileBusy(QWidget* window, Work work) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto cursor_back = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  widgets::BusyWindow busy(window);
  return work([&busy] { busy.keepAlive(); });
}

// Carries out the offer and shows what did not go back.
void Undo(const UndoOffer& offer, QWidget* window = nullptr) {
  const platform::UndoResult result =
      window ? WhileBusy(window,
                         [&](const platform::KeepAlive& keep_alive) {
                           return platform::CarryOutUndo(offer, keep_alive);
                         })
             : platform::CarryOutUndo(offer);
  if (!result.failures.empty())
    ShowErrorDialog(NameToText(engine::UndoFailureReport(result.failures)));
  if (!result.problem.empty()) ShowErrorDialog(NameToText(result.problem));
}

}  // namespace

bool OfferUndoOfLastRun(const std::string& folder, QWidget& window) {
  const UndoOffer offer = WhileBusy(&window, [&](const platform::KeepAlive& keep_alive) {
    return platform::FindLastRun(folder, keep_alive);
  });
  switch (offer.state) {
    case UndoOffer::State::Nothing:
      return false;
    case UndoOffer::State::Problem:
      ShowErrorDialog(NameToText(offer.problem));
      return false;
    case UndoOffer::State::Ready:
      break;
  }
  if (!AskYesNo(NameToText(engine::UndoQuestion(offer.plan.renames_back)))) return false;
  Undo(offer, &window);
  return true;
}

void OfferUndoOfCutShortRun() {
  const UndoOffer offer = platform::FindCutShortRun();
  switch (offer.state) {
    case UndoOffer::State::Nothing:
      // Cut short before any rename was done: nothing to ask about.
      if (!offer.journal_file.empty()) platform::KeepNames(offer);
      return;
    case UndoOffer::State::Problem:
      // Told once; the run can still be undone later from the window or
      // the command line, should its folder come back.
      ShowErrorDialog(QStringLiteral("上次的更名被中断。") + NameToText(offer.problem));
      platform::KeepNames(offer);
      return;
    case UndoOffer::State::Ready:
      break;
  }
  const QString question = QStringLiteral(
                               "上次在 “%1” 中的更名被中断，已有 %2 个文件改了名。\n"
                               "撤销这次更名吗？（否：保留新文件名）")
                               .arg(NameToText(offer.run.folder))
                               .arg(offer.plan.renames_back);
  if (AskYesNo(question)) {
    Undo(offer);
  } else if (const std::string problem = platform::KeepNames(offer); !problem.empty()) {
    ShowErrorDialog(NameToText("无法在撤销记录中记下：" + problem));
  }
}

int UndoFromCommandLine(const std::string& folder) {
  const UndoOffer offer = platform::FindLastRun(folder);
  if (offer.state == UndoOffer::State::Nothing) {
    std::fprintf(stderr, "kestrova: “%s” 中没有可撤销的更名 (nothing to undo)\n", folder.c_str());
    return 2;
  }
  if (offer.state == UndoOffer::State::Problem) {
    std::fprintf(stderr, "kestrova: %s\n", offer.problem.c_str());
    return 2;
  }
  const platform::UndoResult result = platform::CarryOutUndo(offer);
  for (const engine::FailedRename& failure : result.failures) {
    std::printf("%s → %s：%s\n", failure.old_name.c_str(), failure.new_name.c_str(),
                engine::ReasonText(failure.result).c_str());
  }
  std::printf("%s\n", engine::UndoSummary(result.renamed_back, result.failures.size()).c_str());
  if (!result.problem.empty()) std::fprintf(stderr, "kestrova: %s\n", result.problem.c_str());
  return result.failures.empty() ? 0 : 1;
}

}  // namespace kestrova
