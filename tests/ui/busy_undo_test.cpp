// An undo from the window holds the UI thread, yet the window stays alive and
// deaf, under the wait cursor. This program's own renameat2 stands in front of
// the system's (the platform's renamer calls it through the symbol), so that
// an undo of a few files lasts long enough to act on the window meanwhile.
#include <dlfcn.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../support/dialog_answer.h"
#include "support/window_fixture.h"

namespace {
std::atomic<int> rename_delay_ms{0};
}  // namespace

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         unsigned int flags) noexcept {
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat2"));
  std::this_thread::sleep_for(std::chrono::milliseconds(rename_delay_ms.load()));
  return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 6;

// Posted before the undo starts; when the window handles it, the undo is
// going (the window handles nothing before its first keep-alive), and it
// notes what it sees and sends the window what a user would meanwhile.
class DuringUndo : public QObject {
 public:
  std::function<void()> act;
  bool ran = false;
  int back_at_run = -1;
  Qt::CursorShape cursor = Qt::ArrowCursor;

 protected:
  void customEvent(QEvent*) override {
    ran = true;
    if (const QCursor* shown = QApplication::overrideCursor()) cursor = shown->shape();
    act();
  }
};

class BusyUndoTest : public WindowFixture<> {
 protected:
  void TearDown() override {
    rename_delay_ms = 0;
    WindowFixture::TearDown();
  }

  int NamesBack() const {
    int back = 0;
    for (int i = 0; i < kFiles; ++i) back += fs::exists(Path("f" + std::to_string(i) + ".txt"));
    return back;
  }
  fs::path Path(const std::string& name) const { return fs::path(folder_.path()) / name; }
};

TEST_F(BusyUndoTest, KeysClicksAndCloseDuringAnUndoAreDiscardedUnderTheWaitCursor) {
  for (int i = 0; i < kFiles; ++i) folder_.AddFile("f" + std::to_string(i) + ".txt");
  OpenWindow();
  QLineEdit* edit2 = Control<QLineEdit>("Edit2");
  QLineEdit* edit3 = Control<QLineEdit>("Edit3");
  edit2->setText("txt");
  Control<QPushButton>("TestButton")->click();
  ASSERT_TRUE(fs::exists(Path("aaa-005.txt")));

  DuringUndo during;
  during.act = [&] {
    during.back_at_run = NamesBack();
    for (QWidget* target : {static_cast<QWidget*>(edit3), static_cast<QWidget*>(edit2)}) {
      QCoreApplication::postEvent(
          target, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    }
    QPushButton* exit_button = Control<QPushButton>("SelectButton");
    const QPointF centre = QRectF(exit_button->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(exit_button,
                                  new QMouseEvent(type, centre, exit_button->mapToGlobal(centre),
                                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    }
    QCoreApplication::postEvent(window_.get(), new QCloseEvent);
    QCoreApplication::postEvent(window_->windowHandle(), new QCloseEvent);
  };
  int questions = 0;
  const ScopedDialogAnswer answer([&](QMessageBox&) {
    ++questions;
    // Each rename back now outlasts the keep-alive's interval.
    rename_delay_ms = 60;
    QCoreApplication::postEvent(&during, new QEvent(QEvent::User));
    return QMessageBox::Yes;
  });
  QTest::keyClick(edit2, Qt::Key_Z, Qt::ControlModifier);
  rename_delay_ms = 0;
  QCoreApplication::processEvents();

  EXPECT_EQ(questions, 1);
  EXPECT_EQ(NamesBack(), kFiles);
  ASSERT_TRUE(during.ran) << "the window handled nothing during the undo";
  EXPECT_GT(during.back_at_run, 0);
  EXPECT_LT(during.back_at_run, kFiles) << "the undo was over already";
  EXPECT_EQ(during.cursor, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
  EXPECT_EQ(edit3->text(), "aaa-");
  EXPECT_EQ(edit2->text(), "");
  EXPECT_TRUE(window_->isVisible()) << "closed during the undo";
  // Input reaches the window again, and it closes, once the undo is over.
  QTest::keyClick(edit2, Qt::Key_T);
  EXPECT_EQ(edit2->text(), "t");
  EXPECT_TRUE(window_->close());
}

}  // namespace
}  // namespace kestrova::testing
