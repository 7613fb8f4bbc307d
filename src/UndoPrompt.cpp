#include "UndoPrompt.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <memory>

#include "engine/undo.h"
#include "engine/visible_text.h"
#include "platform/journal.h"
#include "platform/name_text.h"
#include "widgets/BusyWindow.h"
#include "widgets/ErrorDisplay.h"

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

// At start no window is shown yet. Work there that takes a while shows a
// small one saying what goes on, under the wait cursor, kept alive as the
// main window is during a run; work that is quick shows nothing.
class StartNotice {
 public:
  explicit StartNotice(QString text) : text_(std::move(text)) {}
  ~StartNotice() {
    if (!window_) return;
    busy_.reset();
    QApplication::restoreOverrideCursor();
  }
  StartNotice(const StartNotice&) = delete;
  StartNotice& operator=(const StartNotice&) = delete;

  platform::KeepAlive keepAlive() {
    return [this] {
      if (!window_) Show();
      busy_->keepAlive();
    };
  }

 private:
  void Show() {
    window_ = std::make_unique<QLabel>(text_);
    window_->setWindowTitle(QApplication::applicationDisplayName());
    window_->setMargin(24);
    window_->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busy_ = std::make_unique<widgets::BusyWindow>(window_.get());
  }

  QString text_;
  std::unique_ptr<QLabel> window_;
  std::unique_ptr<widgets::BusyWindow> busy_;
};

// Carries out the offer and shows what did not go back.
void Undo(const UndoOffer& offer, QWidget* window = nullptr) {
  platform::UndoResult result;
  if (window) {
    result = WhileBusy(window, [&](const platform::KeepAlive& keep_alive) {
      return platform::CarryOutUndo(offer, keep_alive);
    });
  } else {
    StartNotice notice(QStringLiteral("正在撤销上次被中断的更名……"));
    result = platform::CarryOutUndo(offer, notice.keepAlive());
  }
  if (result.failed > 0)
    ShowErrorDialog(NameToText(engine::UndoFailureReport(result.failed, result.failures)));
  if (!result.problem.empty()) ShowErrorDialog(NameToText(result.problem));
}

}  // namespace

bool OfferUndoOfLastRun(const std::string& folder, QWidget& window) {
  const UndoOffer offer = WhileBusy(&window, [&](const platform::KeepAlive& keep_alive) {
    return platform::FindLastRun(folder, keep_alive);
  });
  switch (offer.state) {
    case UndoOffer::State::Nothing:
      // Said as --undo says it, so the key is never taken for broken.
      widgets::ShowNotice(QStringLiteral("这个文件夹中没有可撤销的更名。"));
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
  UndoOffer offer;
  {
    StartNotice notice(QStringLiteral("正在查看上次被中断的更名……"));
    offer = platform::FindCutShortRun(notice.keepAlive());
  }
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
                               .arg(NameToText(engine::VisibleText(offer.run.folder)))
                               .arg(offer.plan.renames_back);
  if (AskYesNo(question)) {
    Undo(offer);
  } else if (const std::string problem = platform::KeepNames(offer); !problem.empty()) {
    ShowErrorDialog(NameToText("无法在撤销记录中记下：" + problem));
  }
}

}  // namespace kestrova
