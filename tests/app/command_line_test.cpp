// The command line without a display: options, bad paths, and what ends
// the program with one line.
#include "startup_fixture.h"

namespace kestrova::testing {
namespace {

#ifndef _WIN32
// Without a display and with POSIX paths: Linux only.
// What the real program did, run without any display.
struct Finished {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

// The environment with no display, or with one where no server answers.
QProcessEnvironment WithoutDisplay(const char* unreachable_display = nullptr) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  if (unreachable_display)
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(unreachable_display));
  return environment;
}

Finished RunWithoutDisplay(const QStringList& arguments, const QString& folder = {},
                           const QStringList& as_user = {},
                           const QProcessEnvironment& environment = WithoutDisplay()) {
  QProcess program;
  program.setProcessEnvironment(environment);
  if (!folder.isEmpty()) program.setWorkingDirectory(folder);
  if (as_user.isEmpty()) {
    program.start(QStringLiteral(KESTROVA_PROGRAM), arguments);
  } else {
    program.start(QStringLiteral("setpriv"),
                  as_user + QStringList{QStringLiteral(KESTROVA_PROGRAM)} + arguments);
  }
  Finished finished;
  if (!program.waitForFinished(20000) || program.exitStatus() != QProcess::NormalExit) {
    ADD_FAILURE() << "the program did not end by itself";
    return finished;
  }
  finished.status = program.exitCode();
  finished.out = program.readAllStandardOutput();
  finished.err = program.readAllStandardError();
  return finished;
}

int LineCount(const QByteArray& text) {
  return int(text.count('\n'));
}

TEST(CommandLineOptions, HelpAndVersionPrintAndEndWithoutADisplay) {
  for (const QString option : {"--help", "-h"}) {
    const Finished help = RunWithoutDisplay({option});
    EXPECT_EQ(help.status, 0) << option.toStdString();
    EXPECT_EQ(help.err, QByteArray()) << option.toStdString();
    const QString text = QString::fromUtf8(help.out);
    for (const char* part : {"Usage: kestrova", "用法", "[文件夹 FOLDER | 文件 FILE]", "--help",
                             "--version", "退出状态 Exit status", "  2  ", "man kestrova"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " not in\n"
                                                          << text.toStdString();
    EXPECT_EQ(help.out, QByteArray::fromStdString(CommandLineUsage()));
  }
  const Finished version = RunWithoutDisplay({QStringLiteral("-v")});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, QByteArray("Kestrova 1.1.0.0\n"));
  EXPECT_EQ(version.err, QByteArray());
}

TEST(CommandLineOptions, AnUnknownOptionIsNamedInOneLineThatPointsToHelp) {
  for (const QStringList& arguments :
       {QStringList{"--frobnicate"}, QStringList{"-q"}, QStringList{"/tmp", "--colour=red"}}) {
    const Finished run = RunWithoutDisplay(arguments);
    const QString option = arguments.last().section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(run.status, 2) << option.toStdString();
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_EQ(run.err, "kestrova: 未知选项 “" + option.toUtf8() +
                           "” (unknown option)，请用 --help 查看用法 (try --help)\n");
  }
}

// Qt's parser refuses an option without its value in its own words, kept in
// brackets after ours.
TEST(CommandLineOptions, AnOptionWithoutItsValueIsOneLineThatPointsToHelp) {
  const Finished run = RunWithoutDisplay({QStringLiteral("-platform")});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(LineCount(run.err), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith("kestrova: 选项有误 (")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("platform")) << run.err.toStdString();
  EXPECT_TRUE(run.err.endsWith("，请用 --help 查看用法 (try --help)\n")) << run.err.toStdString();
}

TEST(CommandLineOptions, WithoutADisplayTheWindowEndsWithOneLine) {
  const Finished run = RunWithoutDisplay({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, QByteArray());
  EXPECT_EQ(LineCount(run.err), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith("kestrova: 没有可显示窗口的显示器 (no display"))
      << run.err.toStdString();
  EXPECT_TRUE(run.err.endsWith("请用 --help 查看用法 (try --help)\n")) << run.err.toStdString();
}

// ":97": no server answers there. An abort fails RunWithoutDisplay itself.
TEST(CommandLineOptions, WhenTheDisplayCannotBeOpenedTheWindowEndsWithOneLine) {
  const Finished run = RunWithoutDisplay({}, {}, {}, WithoutDisplay(":97"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(LineCount(run.err), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith("kestrova: 无法打开显示器 (cannot open the display"))
      << run.err.toStdString();
}

// A bad path keeps its status when the display then cannot be opened.
TEST(CommandLineOptions, ABadPathEndsWithItsStatusAlsoWhenTheDisplayCannotBeOpened) {
  const Finished run = RunWithoutDisplay({"/nonexistent"}, {}, {}, WithoutDisplay(":97"));
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.startsWith("kestrova: 无法打开 “/nonexistent”")) << run.err.toStdString();
}

// Each path the program cannot open: its message names it and the reason,
// in one line, and the program ends with status 2 before any window.
TEST(CommandLinePaths, ABadPathIsNamedWithItsReason) {
  TempFolder folder;
  const std::string file = folder.AddFile("a.txt", "x");
  const std::string locked = folder.AddFolder("locked");
  chmod(locked.c_str(), 0700);
  chmod(folder.path().c_str(), 0711);  // nobody may pass, not list
  mkfifo((folder / "pipe").c_str(), 0644);
  symlink("loop", (folder / "loop").c_str());
  const std::string long_name = folder / std::string(256, 'n');
  const QStringList nobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
  struct Case {
    std::string path;
    const char* reason;
    QStringList as_user;
  };
  const Case cases[] = {
      {folder / "missing", "不存在 (No such file or directory)", {}},
      {"missing/below", "不存在 (No such file or directory)", {}},
      {file + "/below", "路径中有一部分不是文件夹 (Not a directory)", {}},
      {folder / "pipe", "既不是文件夹也不是普通文件 (not a folder or a regular file)", {}},
      {"/dev/null", "既不是文件夹也不是普通文件 (not a folder or a regular file)", {}},
      {locked, "没有权限 (Permission denied)", nobody},
      {folder / "loop", "符号链接层数过多 (Too many levels of symbolic links)", {}},
      {long_name, "路径太长 (File name too long)", {}},
      {locked + "/x.txt", "不存在 (No such file or directory)", {}},
      {"", "不存在 (No such file or directory)", {}},
      // Private-use characters once passed for the program's own stand-ins
      // for undecodable arguments, and read past the argument list.
      {"\uE0002", "不存在 (No such file or directory)", {}},
      {"\uE000x", "不存在 (No such file or directory)", {}},
  };
  for (const Case& c : cases) {
    const Finished run = RunWithoutDisplay({QString::fromStdString(c.path)},
                                           QString::fromStdString(folder.path()), c.as_user);
    EXPECT_EQ(run.status, 2) << c.path;
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_EQ(run.err, "kestrova: 无法打开 “" + QByteArray::fromStdString(c.path) + "”：" +
                           QByteArray(c.reason) + "\n");
  }
  // Bytes that are not UTF-8 after "--", in a name that begins with "-": the
  // name is the one given, its byte that is not UTF-8 written out.
  QProcess program;
  program.setWorkingDirectory(QString::fromStdString(folder.path()));
  // QProcess passes arguments as UTF-8; the raw name goes through a shell.
  program.setProgram(QStringLiteral("/bin/sh"));
  program.setArguments({QStringLiteral("-c"),
                        QStringLiteral("exec \"$0\" -- \"$(printf '\\055\\377.txt')\""),
                        QStringLiteral(KESTROVA_PROGRAM)});
  program.setProcessEnvironment(WithoutDisplay());
  program.start();
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 2);
  EXPECT_EQ(program.readAllStandardError(),
            "kestrova: 无法打开 “-\\xff.txt”：不存在 (No such file or directory)\n");

  const Finished two = RunWithoutDisplay({QString::fromStdString(folder.path()), "/tmp"});
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.err,
            QByteArray("kestrova: 只能打开一个文件夹或文件，却给出了 2 个 (give one FOLDER or "
                       "FILE, not 2)\n"));
}

#endif

}  // namespace
}  // namespace kestrova::testing
