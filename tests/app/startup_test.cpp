// Start-up: one copy at a time beside a real first copy, and the application
// as start-up prepares it.
#include <QScopeGuard>

#include "platform/text_drawing.h"
#include "startup_fixture.h"
#include "widgets/SongFont.h"

namespace kestrova::testing {
namespace {

// The real program holds the guard while this process tries to start. The second start must show
// one plain warning, return 0 and never reach its loop.
TEST_F(Startup, ASecondCopyWarnsAndOpensNoWindow) {
  // Returns once the guard is seen to be held, so the second start cannot overtake the first.
  StartFirstCopy();
  std::vector<ShownBox> shown;
  const ScopedDialogAnswer answer([&](QMessageBox& box) {
    // The values are copied while the box is open, in the order of ShownBox's fields, because the
    // box itself may be gone once the run returns.
    shown.push_back({box.windowTitle(), box.text(), box.icon(), box.buttons().size(),
                     box.standardButtons(), box.parentWidget() == nullptr});
    return QMessageBox::Ok;
  });
  bool looped = false;
  const int result = RunKestrova([&] {
    looped = true;
    // Differs from the expected 0, so a result that came from the loop would show.
    return 1;
  });

  EXPECT_EQ(result, 0);
  EXPECT_FALSE(looped);
  // Must stop the test on failure, since the lines below read shown[0].
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, QStringLiteral("警告!"));
  EXPECT_EQ(shown[0].text, QStringLiteral("Kestrova已经运行!"));
  EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(shown[0].buttons, 1);
  EXPECT_EQ(shown[0].standard, QMessageBox::Ok);
  EXPECT_TRUE(shown[0].parentless);
  EXPECT_EQ(Form1, nullptr);
  // Looks beyond Form1: no other top-level widget, the answered box included, may still be
  // visible.
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();

  // The first copy runs on and keeps its guard.
  EXPECT_EQ(first_copy_.state(), QProcess::Running);
  EXPECT_TRUE(HoldsGuard(first_copy_.processId()));
}

// The folder would open without trouble on its own, so this shows that a path on the command line
// does not get round the guard: the same warning, status 0 and no window.
TEST_F(Startup, ASecondCopyGivenAFolderStillOnlyWarns) {
  StartFirstCopy();
  std::vector<QString> shown;
  const ScopedDialogAnswer answer([&](QMessageBox& box) {
    shown.push_back(box.text());
    return QMessageBox::Ok;
  });
  std::vector<std::string> args{"kestrova", folder_.path()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  bool looped = false;
  const int result = StartKestrova(ReadCommandLine(int(argv.size()), argv.data()), [&] {
    looped = true;
    return 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(looped);
  EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Kestrova已经运行!")});
  EXPECT_EQ(Form1, nullptr);
}

// A guard must not outlive its process. EndFirstCopy waits for the first copy to finish, after
// which a start here must take the guard, show the main window and release everything at the end.
TEST_F(Startup, ANewCopyStartsAfterTheFirstHasEnded) {
  StartFirstCopy();
  EndFirstCopy();
  // No box is expected, but one that appears is still answered, so the test fails with its text
  // instead of waiting for a click.
  const ScopedDialogAnswer answer([](QMessageBox& box) {
    ADD_FAILURE() << "unexpected box: " << box.text().toStdString();
    return QMessageBox::Ok;
  });
  bool looped = false;
  const int result = RunKestrova([&] {
    looped = true;
    // Checked inside the loop because the guard is held only for the length of the run; here the
    // owner is this process.
    EXPECT_TRUE(HoldsGuard(QCoreApplication::applicationPid()));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Kestrova"));
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QStringLiteral("Kestrova"));
    EXPECT_NE(Form1, nullptr);
    // EXPECT_NE does not stop the test, so the pointer is tested again before it is used.
    EXPECT_TRUE(Form1 && Form1->isVisible());
    EXPECT_TRUE(Form1 && Form1->windowTitle() == QStringLiteral("Kestrova V1.1"));
    // The second form is created along with the first but stays hidden.
    EXPECT_NE(Form2, nullptr);
    EXPECT_TRUE(Form2 && !Form2->isVisible());
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(looped);
  // The window is gone and its global pointer cleared, which the other tests rely on when they
  // expect nullptr.
  EXPECT_EQ(Form1, nullptr);
  // The guard goes with the run, so yet another copy could start now.
  EXPECT_FALSE(HoldsGuard(QCoreApplication::applicationPid()));
}

#ifndef _WIN32
// Without a display: Windows always has one.
class VersionOption : public ::testing::TestWithParam<QStringList> {};

TEST_P(VersionOption, PrintsTheVersionWithoutADisplay) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // A platform that needs a display which is not there: any QApplication would fail.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(KESTROVA_PROGRAM), GetParam());
  ASSERT_TRUE(program.waitForFinished());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(program.readAllStandardOutput(), QByteArray("Kestrova 1.1.0.0\n"));
}

// The second row puts --version behind another option and its value, so it must be found anywhere
// on the line and not only in first place.
INSTANTIATE_TEST_SUITE_P(Anywhere, VersionOption,
                         ::testing::Values(QStringList{"--version"},
                                           QStringList{"-platform", "xcb", "--version"}),
                         [](const auto& row) {
                           // GoogleTest requires unique names within a suite, so a third row would
                           // need a name of its own here.
                           return row.index == 0 ? "Alone" : "AfterOtherOptions";
                         });

#endif

// The interface is Chinese and light whatever the desktop's locale and theme.
TEST(PreparedApplication, SpeaksChineseInQtsOwnTextsAndKeepsTheLightPalette) {
  // Sets up the opposite of what is wanted, a dark palette and an English locale, so the checks
  // pass only if PrepareApplication overrides both.
  QPalette dark(QColor(239, 240, 241), QColor(35, 38, 41));
  QApplication::setPalette(dark);
  QLocale::setDefault(QLocale(QLocale::English));
  // Declared here to live until the checks are done, because an application does not own the
  // translators installed in it.
  QTranslator qt_texts;
  PrepareApplication(*qApp, qt_texts);

  QLineEdit edit(QStringLiteral("aaa-"));
  // The menu takes its texts when it is created, so this has to come after PrepareApplication. The
  // caller owns the menu, hence the unique_ptr.
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList items;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) items << action->text();
  const QString all = items.join(QLatin1Char('|'));
  // Both directions are checked: the Chinese text is there, and no English entry has been left
  // beside it.
  EXPECT_TRUE(all.contains(QStringLiteral("全选"))) << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("Select All"))) << all.toStdString();

  const QPalette palette = QApplication::palette();
  EXPECT_EQ(palette.color(QPalette::Window), QColor(240, 240, 240));
  EXPECT_EQ(palette.color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(palette.color(QPalette::WindowText), QColor(Qt::black));
  EXPECT_EQ(palette.color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.example.kestrova"));
}

// On Windows every text is the Song face drawn from its bitmap strikes, the
// message boxes and Qt's menus too (the style, set first, puts back the
// system's fonts for those); Linux keeps the desktop's font and rendering.
TEST(PreparedApplication, DrawsEveryTextInTheSongFaceOnWindowsOnly) {
  const QFont before = QApplication::font();
  // The application's font is shared by the whole process; the guard puts it back however the test
  // ends.
  const auto put_back = qScopeGuard([&] { QApplication::setFont(before); });
  QTranslator qt_texts;
  PrepareApplication(*qApp, qt_texts);
  if (platform::kSongFaceFromItsStrikes) {
    for (const char* kind : {"QWidget", "QMessageBox", "QMenu"}) {
      // Qt can keep a separate font for a widget class, so asking for the default font alone would
      // miss a menu or message box that still has the system's.
      const QFont font = QApplication::font(kind);
      EXPECT_EQ(font.families(), widgets::SongFont(12).families()) << kind;
      EXPECT_EQ(font.pixelSize(), 12) << kind;
      EXPECT_TRUE(font.styleStrategy() & QFont::NoAntialias) << kind;
    }
  } else {
    EXPECT_EQ(QApplication::font(), before);
    EXPECT_FALSE(widgets::SongFont(12).styleStrategy() & QFont::NoAntialias);
  }
}

}  // namespace
}  // namespace kestrova::testing
