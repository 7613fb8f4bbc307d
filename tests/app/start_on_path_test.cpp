// The window opened on a folder or a file given on the command line.
#include "startup_fixture.h"

namespace kestrova::testing {
namespace {

// The program as started with a command line, in this process, with the
// window's folder compared against the process's own current folder.
class StartOnPath : public Startup {
 protected:
  std::optional<ScopedDialogAnswer> answer_;  // every box answered by the test
  void SetUp() override {
    Startup::SetUp();
    here_ = folder_.AddFolder("here");
    there_ = folder_.AddFolder("there");
    // Each file holds its own name as content, so a test can tell after a rename which file it
    // was.
    for (const char* name : {"a.jpg", "b.jpg"}) folder_.AddFile(std::string("here/") + name, name);
    for (const char* name : {"x.jpg", "y.jpg", "notes.txt"})
      folder_.AddFile(std::string("there/") + name, name);
    // The current folder becomes here_, so that "../there" resolves and a window opened on the
    // wrong folder shows here_'s files instead of there_'s.
    previous_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(here_);
    answer_.emplace([this](QMessageBox& box) {
      shown_.push_back(box.windowTitle() + QStringLiteral(" | ") + box.text());
      return QMessageBox::Ok;
    });
  }
  // Goes back to the earlier folder, since the current folder belongs to the whole process and
  // would carry over into the next test.
  void TearDown() override {
    std::filesystem::current_path(previous_folder_);
    Startup::TearDown();
  }

  // Takes args by value because argv points into its strings, which must stay alive and unmoved
  // during the call; the program name therefore goes in before the pointers are taken. The
  // callback given to StartKestrova runs the test's checks and returns 0, which the tests expect
  // back as the status of a good start.
  int Start(std::vector<std::string> args, const std::function<void()>& in_loop) {
    args.insert(args.begin(), "kestrova");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    return StartKestrova(ReadCommandLine(int(argv.size()), argv.data()), [&] {
      in_loop();
      return 0;
    });
  }

  // A missing window or control is recorded as a failure under its name, and null is returned.
  template <typename T>
  static T* Control(const char* name) {
    T* control = Form1 ? Form1->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  static std::string Edit1() { return Control<QLineEdit>("Edit1")->text().toStdString(); }
  static std::string TreeFolder() {
    return Control<widgets::DirectoryListBox>("DirectoryListBox1")->directory();
  }
  static std::vector<std::string> Listed() {
    const auto names = Control<widgets::FileListBox>("FileListBox1")->names();
    return {names.begin(), names.end()};
  }

  std::string here_, there_;
  // Title and text of each box, in the order shown, filled by the callback in answer_.
  std::vector<QString> shown_;

 private:
  std::filesystem::path previous_folder_;
};

TEST_F(StartOnPath, AFolderOpensTheWindowOnIt) {
  // Absolute, relative, with a trailing slash and with a trailing "/.": each spelling must come
  // out as the plain there_.
  for (const std::string& arg :
       {there_, std::string("../there"), there_ + "/", std::string("../there/.")}) {
    // Proves that the checks in the callback ran; a start that returned 0 without calling it would
    // otherwise pass.
    bool looped = false;
    EXPECT_EQ(
        Start({arg},
              [&] {
                looped = true;
                EXPECT_EQ(TreeFolder(), there_) << arg;
                EXPECT_EQ(Edit1(), there_) << arg;
                EXPECT_EQ(Listed(), (std::vector<std::string>{"notes.txt", "x.jpg", "y.jpg"}));
                EXPECT_EQ(Control<QLineEdit>("Edit2")->text(), QString());
                EXPECT_FALSE(Control<QPushButton>("TestButton")->isEnabled());
              }),
        0);
    EXPECT_TRUE(looped) << arg;
  }
  EXPECT_EQ(shown_, std::vector<QString>{});
}

TEST_F(StartOnPath, AFileOpensItsFolderWithItsExtensionTypedAndARunRenamesThere) {
  EXPECT_EQ(Start({"../there/y.jpg"},
                  [&] {
                    EXPECT_EQ(Edit1(), there_);
                    EXPECT_EQ(Control<QLineEdit>("Edit2")->text(), QStringLiteral("jpg"));
                    EXPECT_EQ(Control<QLabel>("Label3")->text(),
                              QStringLiteral("该工作目录中含（*.jpg）文件：2 个"));
                    EXPECT_EQ(Form1->selectedFiles(), (std::vector<std::string>{"x.jpg", "y.jpg"}));
                    QPushButton* start = Control<QPushButton>("TestButton");
                    ASSERT_TRUE(start->isEnabled());
                    start->click();
                  }),
            0);
  EXPECT_EQ(shown_, std::vector<QString>{});
  std::vector<std::string> there, here;
  for (const auto& entry : std::filesystem::directory_iterator(there_))
    there.push_back(entry.path().filename().string());
  for (const auto& entry : std::filesystem::directory_iterator(here_))
    here.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no set order, so both lists are sorted before they
  // are compared.
  std::ranges::sort(there);
  std::ranges::sort(here);
  EXPECT_EQ(there, (std::vector<std::string>{"aaa-000.jpg", "aaa-001.jpg", "notes.txt"}));
  // The current folder has two .jpg files of its own; finding them unchanged shows that the run
  // worked in the window's folder.
  EXPECT_EQ(here, (std::vector<std::string>{"a.jpg", "b.jpg"}));
  // The content is the old name: y.jpg, second in the list, got number 001.
  EXPECT_EQ(folder_.Content("there/aaa-001.jpg"), "y.jpg");
}

#ifdef _WIN32
// Explorer's entry on a folder's background runs "kestrova.exe" "%V"; on a
// drive's root the command line's rules read "C:\" as C:", which was refused.
TEST_F(StartOnPath, AFolderWhoseLastBackslashTheCommandLineReadAsAQuoteOpens) {
  const std::string root = there_.substr(0, 3);  // "C:\"
  // The quote must go in both cases, but only the root gets its backslash back: there_ is expected
  // without one, while C:" has to become "C:\".
  for (const auto& [arg, folder] :
       {std::pair{there_ + "\"", there_}, std::pair{root.substr(0, 2) + "\"", root}}) {
    bool looped = false;
    EXPECT_EQ(Start({arg},
                    [&] {
                      looped = true;
                      EXPECT_EQ(TreeFolder(), folder) << arg;
                    }),
              0);
    EXPECT_TRUE(looped) << arg;
  }
  EXPECT_EQ(shown_, std::vector<QString>{});
}
#endif

#ifndef _WIN32
// Names as raw bytes and POSIX reasons: Linux only.
TEST_F(StartOnPath, AFolderNameThatIsNotUtf8OpensByItsBytes) {
  const std::string odd = folder_ / "\xb7\xe7\xbe\xb0";  // GBK bytes, not UTF-8
  std::filesystem::create_directory(odd);
  folder_.AddFile("\xb7\xe7\xbe\xb0/c.png", "c");
  EXPECT_EQ(Start({odd},
                  [&] {
                    // Compared byte for byte, so a path that lost bytes in a conversion to text
                    // and back would fail.
                    EXPECT_EQ(TreeFolder(), odd);
                    EXPECT_EQ(Listed(), std::vector<std::string>{"c.png"});
                  }),
            0);
  // The same folder again, now reached through a file in it, whose path holds the odd bytes in the
  // middle.
  EXPECT_EQ(Start({odd + "/c.png"},
                  [&] {
                    EXPECT_EQ(TreeFolder(), odd);
                    EXPECT_EQ(Form1->selectedFiles(), std::vector<std::string>{"c.png"});
                  }),
            0);
}

TEST_F(StartOnPath, ABadPathIsShownInTheErrorDialogAndOpensNoWindow) {
  const struct {
    std::vector<std::string> args;
    QString text;
  } cases[] = {
      {{"../nowhere"}, QStringLiteral("无法打开 “../nowhere”：不存在 (No such file or directory)")},
      {{"/dev/null"},
       QStringLiteral(
           "无法打开 “/dev/null”：既不是文件夹也不是普通文件 (not a folder or a regular file)")},
      {{there_, here_},
       QStringLiteral("只能打开一个文件夹或文件，却给出了 2 个 (give one FOLDER or FILE, not 2)")},
  };
  for (const auto& c : cases) {
    // The cases share one fixture, so the boxes of the case before are dropped first.
    shown_.clear();
    bool looped = false;
    EXPECT_EQ(Start(c.args, [&] { looped = true; }), 2);
    EXPECT_FALSE(looped);
    // Comparing the whole list also catches a second box. The text repeats the path as it was
    // given, "../nowhere", not resolved against the current folder.
    EXPECT_EQ(shown_, std::vector<QString>{QStringLiteral("Error | ") + c.text});
    // Start() runs in the test's own process, so both the window pointer and the guard are checked
    // here, the guard under this process's id.
    EXPECT_EQ(Form1, nullptr);
    // No guard was taken either.
    EXPECT_FALSE(HoldsGuard(QCoreApplication::applicationPid()));
  }
}

#endif

}  // namespace
}  // namespace kestrova::testing
