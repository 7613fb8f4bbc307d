// The renaming workflow driven through the main window, on real folders.
//
// Every check follows the event that caused it without running the event
// loop: the window does its work on the UI thread, with nothing queued, so
// the state must be final as soon as a click or a key press returns.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/dialog_answer.h"
#include "DirsForm.h"
#include "error_display.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/FileListBox.h"
#include "widgets/ProgressBar.h"

namespace {

namespace fs = std::filesystem;
using kestrova::testing::ScopedDialogAnswer;
using kestrova::widgets::DirectoryListBox;
using kestrova::widgets::FileListBox;
using kestrova::widgets::ProgressBar;

// The label for an empty extension counts 0 whatever the folder holds. It differs from TotalLabel,
// which is expected when the list is read again while the box is already empty.
const QString kEmptyExtensionLabel = QStringLiteral("该工作目录中含（*.）文件：0 个");
const QString kConflictText = QStringLiteral("有重名错误 ! 不能更名 ! 请更改文件名标识符 ！");
// Expected when the identifier holds a slash, which would send the file into another folder.
const QString kSlashRefusedText =
    QStringLiteral("文件名标识符中不能含有 “/” 或空字符 ! 不能更名 ! 请更改文件名标识符 ！");
// Expected when a new name would begin with a dot, through the identifier or because identifier
// and number are both empty.
const QString kHiddenRefusedText =
    QStringLiteral("新文件名不能以 “.” 开头 ! 不能更名 ! 请更改文件名标识符 ！");
const QString kFolderChangedText =
    QStringLiteral("文件夹已被移动或替换 ! 不能更名 ! 请刷新文件列表 ！");
// 255 itself is accepted as a width; the first refused value is 256.
const QString kWidthRefusedText = QStringLiteral("序号宽度不能大于 255 !");

// The first arg call fills %1 and the second fills %2, the lowest marker left. CountLabel("txt",
// 2) reads (*.txt) and 2.
QString CountLabel(const QString& extension, int count) {
  return QStringLiteral("该工作目录中含（*.%1）文件：%2 个").arg(extension).arg(count);
}
QString TotalLabel(int count) {
  return QStringLiteral("该工作目录中含（*.*）文件：%1 个").arg(count);
}

// Each file holds bytes of its own, so a test can tell where every file went.
std::string ContentOf(const std::string& original_name) {
  // The bytes depend on the name alone, so a test can work out the expected contents without
  // reading the disk.
  return "bytes of " + original_name + "\n";
}

// Everything in a folder: file paths relative to it ("sub/x.txt" for files
// below) with their contents, and folders as "sub/" with no content.
using Tree = std::map<std::string, std::string>;

// Two trees compare equal only if paths, folders and bytes agree, so one comparison of before and
// after shows a lost, added, renamed or overwritten file.
Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      // The trailing slash keeps a folder apart from an empty file, whose content is an empty
      // string too.
      tree[relative + "/"] = "";
    } else {
      // Binary mode, as in AddFile, keeps line ends from being translated on Windows.
      std::ifstream in(entry.path(), std::ios::binary);
      tree[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

// Values copied out of a message box, so that a test can check them after the box has closed.
struct ShownDialog {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// GoogleTest finds this overload through the type's namespace and uses it when a failed check
// prints a dialog.
void PrintTo(const ShownDialog& d, std::ostream* os) {
  *os << "{title \"" << d.title.toStdString() << "\", text \"" << d.text.toStdString()
      << "\", icon " << d.icon << ", buttons \"" << d.buttons.join('|').toStdString() << "\"}";
}

// The ampersand that marks a shortcut key is removed, so "&OK" compares as "OK".
QStringList ButtonTexts(const QMessageBox& box) {
  QStringList texts;
  for (const QAbstractButton* button : box.buttons()) texts << button->text().remove('&');
  return texts;
}

// The two ways to start a run: a click on TestButton, or the Escape key.
enum class Start { Click, Escape };

// Types text as a user would: ASCII by key presses, anything else through the
// input method, the way Chinese reaches a box.
void TypeText(QWidget* widget, const QString& text) {
  // Characters go in one at a time, so the window reacts to each state of the box on the way;
  // typing exe passes through e and ex. The text is added to what the box holds and the focus is
  // not moved; Type does both of those jobs first.
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(widget, static_cast<char>(c.unicode()));
    } else {
      QInputMethodEvent event;
      event.setCommitString(QString(c));
      QApplication::sendEvent(widget, &event);
    }
  }
}

// A real temporary folder as the process's current folder, the window opened
// on it, and every message box recorded and closed with OK.
class WorkflowTest : public ::testing::Test {
 protected:
  // The callback set in SetUp captures this. As the first member it is destroyed last, after
  // window_.
  std::optional<ScopedDialogAnswer> answer_;  // every box answered by the test
  void SetUp() override {
    // The conversion errors are expected to carry this name as their dialog title.
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    ASSERT_TRUE(temp_.isValid());
    // The canonical path has links resolved, so it can be compared as text with the folder the
    // window reports.
    root_ = QFileInfo(temp_.path()).canonicalFilePath().toStdString();
    // Open changes the current folder of the whole process; TearDown needs this path to put it
    // back.
    previous_folder_ = QDir::currentPath();
    // Each box is recorded first, then on_dialog_ looks at the window and the disk while the box
    // is still up, and only then is OK given as the answer.
    answer_.emplace([this](QMessageBox& box) {
      shown_.push_back({box.windowTitle(), box.text(), box.icon(), ButtonTexts(box)});
      if (on_dialog_) on_dialog_();
      return QMessageBox::Ok;
    });
  }

  void TearDown() override {
    // The window goes first, while its folder still exists. The process then leaves that folder,
    // because Windows cannot remove a folder that is current, and temp_ removes it when the
    // fixture is destroyed.
    window_.reset();
    QDir::setCurrent(previous_folder_);
  }

  // The default content uses the whole relative name, so work/a.txt and other/a.txt hold different
  // bytes.
  void AddFile(const std::string& name) { AddFile(name, ContentOf(name)); }
  // The parent folder must exist already: ofstream creates no folders, and a failed open is not
  // reported here. Call AddFolder first.
  void AddFile(const std::string& name, const std::string& content) {
    std::ofstream(fs::path(root_) / name, std::ios::binary) << content;
  }
  // Missing parents are created as well, so "inner/deeper" makes both folders.
  void AddFolder(const std::string& name) { fs::create_directories(fs::path(root_) / name); }
  Tree Disk() const { return ReadTree(root_); }

  // Opens and activates the window on the folder, as a user starting the
  // program from there would see it.
  void Open() {
    // The current folder must be set before the window is built, since the window takes its first
    // folder from there. An ASSERT returns from this method only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to end the test too.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(root_)));
    window_ = std::make_unique<TForm1>();
    window_->show();
    window_->activateWindow();
    // Without an active window QApplication has no focus widget, and the checks on Focus() would
    // fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // These checks let the short accessors below use their findChild results without testing for
    // null. A control that a test newly relies on belongs in these lists.
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
      ASSERT_NE(window_->findChild<QLineEdit*>(name), nullptr) << name;
    for (const char* name : {"TestButton", "btnBrowse", "SelectButton"})
      ASSERT_NE(window_->findChild<QPushButton*>(name), nullptr) << name;
    for (const char* name : {"CheckBox1", "CheckBox2"})
      ASSERT_NE(window_->findChild<QCheckBox*>(name), nullptr) << name;
    for (const char* name : {"RadioButton1", "RadioButton2"})
      ASSERT_NE(window_->findChild<QRadioButton*>(name), nullptr) << name;
    ASSERT_NE(window_->findChild<QLabel*>("Label3"), nullptr);
    ASSERT_NE(window_->findChild<ProgressBar*>("ProgressBar1"), nullptr);
    ASSERT_NE(window_->findChild<FileListBox*>("FileListBox1"), nullptr);
    ASSERT_NE(window_->findChild<DirectoryListBox*>("DirectoryListBox1"), nullptr);
  }

  // The accessors look controls up by object name on every call. They need a window, so they may
  // be used only after Open.
  QLineEdit* Box(const char* name) const { return window_->findChild<QLineEdit*>(name); }
  QPushButton* Button(const char* name) const { return window_->findChild<QPushButton*>(name); }
  QCheckBox* Check(const char* name) const { return window_->findChild<QCheckBox*>(name); }
  QRadioButton* Radio(const char* name) const { return window_->findChild<QRadioButton*>(name); }
  QString Label3() const { return window_->findChild<QLabel*>("Label3")->text(); }
  FileListBox* FileList() const { return window_->findChild<FileListBox*>("FileListBox1"); }
  DirectoryListBox* Tree1() const {
    return window_->findChild<DirectoryListBox*>("DirectoryListBox1");
  }
  // Returns position first, then maximum; (5, 6) is a bar one step short of full.
  std::pair<int, int> Bar() const {
    const auto& rule = window_->findChild<ProgressBar*>("ProgressBar1")->rule();
    return {rule.position(), rule.maximum()};
  }
  // The placeholder makes a failed check say that nothing had the focus, instead of dereferencing
  // null.
  QString Focus() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(nothing)");
  }
  // A set drops the order of the names. Tests see the list order in the numbers that a run gives
  // to the files.
  std::set<std::string> Listed() const {
    const auto names = FileList()->names();
    return {names.begin(), names.end()};
  }

  // Types into an enabled box as a user would, replacing what it holds.
  void Type(const char* box, const QString& text) {
    // Selecting the whole text and pressing Backspace empties the box by a key press, so the
    // window sees an empty box before the first new character. The box must be enabled, or neither
    // the focus nor the keys arrive.
    QLineEdit* edit = Box(box);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    TypeText(edit, text);
  }

  void StartRun(Start how) {
    if (how == Start::Click) {
      QTest::mouseClick(Button("TestButton"), Qt::LeftButton);
    } else {
      // Escape goes to whichever control has the focus, as a real key press would, and to the
      // window itself if none has it.
      QWidget* target = QApplication::focusWidget();
      QTest::keyClick(target ? target : window_.get(), Qt::Key_Escape);
    }
  }

  // Declared before window_, so the folder is removed after the window is destroyed.
  QTemporaryDir temp_;
  // The canonical path of the folder, without a slash at the end; callers append "/name".
  std::string root_;
  QString previous_folder_;
  // Null until Open creates the window.
  std::unique_ptr<TForm1> window_;
  // It is not cleared between runs of one test, so a size that stays at 1 after a second run shows
  // that no new box appeared.
  std::vector<ShownDialog> shown_;
  // Empty unless a test sets it, which the callback in SetUp checks before calling.
  std::function<void()> on_dialog_;  // runs while a dialog is up
};

// Rows print as their names in test output.
template <typename Row>
requires requires(const Row& row) {
  // The constraint limits the template to types with a name member, so ShownDialog keeps its own
  // overload.
  row.name;
}
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  // GoogleTest needs these names to be unique within a suite and made of letters, digits and
  // underscores, so row names must keep to that.
  return info.param.name;
}

// ---------------------------------------------------------------------------
// The window as first shown

TEST_F(WorkflowTest, FirstShownStateCountsNothingAndWaitsForAnExtension) {
  // Three files are present although the label is expected to count 0, which shows that the first
  // count is for the empty extension and not for the folder.
  for (const char* name : {"a.txt", "b.txt", "c.md"}) AddFile(name);
  ASSERT_NO_FATAL_FAILURE(Open());

  EXPECT_TRUE(FileList()->hasBeenRead()) << "creating the window reads the file list once";
  EXPECT_EQ(Label3(), kEmptyExtensionLabel);
  EXPECT_EQ(Box("Edit1")->text().toStdString(), root_);
  EXPECT_EQ(Tree1()->directory(), root_);
  EXPECT_EQ(Box("Edit2")->text(), "");
  // The user can type an extension at once, without clicking into the box.
  EXPECT_EQ(Focus(), "Edit2");
  EXPECT_EQ(Box("Edit3")->text(), "aaa-");
  EXPECT_EQ(Box("Edit4")->text(), "3");
  EXPECT_EQ(Box("Edit5")->text(), "0");
  // Width and start hold usable defaults but stay closed until their check boxes are ticked.
  EXPECT_FALSE(Box("Edit4")->isEnabled());
  EXPECT_FALSE(Box("Edit5")->isEnabled());
  EXPECT_FALSE(Check("CheckBox1")->isChecked());
  EXPECT_FALSE(Check("CheckBox2")->isChecked());
  EXPECT_TRUE(Radio("RadioButton1")->isChecked());
  EXPECT_FALSE(Radio("RadioButton2")->isChecked());
  EXPECT_FALSE(Button("TestButton")->isEnabled());
  // 100 is the maximum before a selection; choosing n files changes it to 2 * n.
  EXPECT_EQ(Bar(), std::make_pair(0, 100));
  EXPECT_EQ(Listed(), (std::set<std::string>{"a.txt", "b.txt", "c.md"}));
  EXPECT_TRUE(shown_.empty());
}

// Creation fills the shared state: the refused extensions in their order, and
// the folder of the running program, wherever the window opens.
TEST_F(WorkflowTest, CreationFillsTheReservedTableAndTheProgramFolder) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Comparing vectors checks the order as well as the entries.
  EXPECT_EQ(window_->reservedExtensions(),
            (std::vector<std::string>{"EXE", "COM", "SYS", "DLL", "OCX", "INI", "DRV", "SRG", "VXD",
                                      "DEP"}));
  EXPECT_EQ(window_->startFolder(), QCoreApplication::applicationDirPath().toStdString());
  // The test's folder is current while the window is created, so this shows that the program
  // folder is not taken from the current one.
  EXPECT_NE(window_->startFolder(), root_);
  EXPECT_TRUE(window_->selectedFiles().empty());
}

TEST_F(WorkflowTest, ExitButtonClosesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The button that closes the window has the object name SelectButton.
  QTest::mouseClick(Button("SelectButton"), Qt::LeftButton);
  EXPECT_FALSE(window_->isVisible());
}

// ---------------------------------------------------------------------------
// Complete runs

struct RunRow {
  // Rows name just the fields that differ from these defaults. Apart from the extension, a default
  // run has identifier A-, width 3 and start 0, giving A-000, A-001 and so on.
  std::string name;
  std::vector<std::string> files{};  // created in this order
  QString typed;                     // into the extension box
  QString identifier = "A-";
  // True puts the identifier before the number (A-000), false behind it (000A-).
  bool in_front = true;
  // Width and start are kept as text because the boxes also take forms such as $10 for 16, and -3.
  QString width = "3";
  QString start = "0";
  Start start_by = Start::Click;
  // Old name -> new name, in list order; every other entry stays as it was.
  std::vector<std::pair<std::string, std::string>> renamed{};
};

// Names that a txt run must leave alone: another extension, an extension
// part "b.txt", and a hidden file whose extension part would be "txt".
const std::vector<std::string> kBystanders = {"notes.md", "a.b.txt", ".txt"};

// Works on its own copy of files, so a row can add the bystanders without changing a shared list.
std::vector<std::string> With(std::vector<std::string> files,
                              const std::vector<std::string>& more) {
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

// This table must follow kBystanders, which is read while the rows are built. Files are created
// out of order on purpose: c, a, b must still be numbered a, b, c. Padding counts the minus sign,
// so start -3 at width 3 gives 0-3, 0-2, 0-1, 000, 001. Typing TXT chooses both letter cases and
// writes TXT into the new names. A name without a dot is matched as a whole, so abc is chosen by
// abc while abc.txt is not.
const RunRow kRuns[] = {
    {.name = "three_files_by_click",
     .files = With({"c.txt", "a.txt", "b.txt"}, kBystanders),
     .typed = "txt",
     .renamed = {{"a.txt", "A-000.txt"}, {"b.txt", "A-001.txt"}, {"c.txt", "A-002.txt"}}},
    {.name = "three_files_by_escape",
     .files = With({"c.txt", "a.txt", "b.txt"}, kBystanders),
     .typed = "txt",
     .start_by = Start::Escape,
     .renamed = {{"a.txt", "A-000.txt"}, {"b.txt", "A-001.txt"}, {"c.txt", "A-002.txt"}}},
    {.name = "list_order_ignores_letter_case",
     .files = {"B2.txt", "b10.txt", "a1.txt"},
     .typed = "txt",
     .renamed = {{"a1.txt", "A-000.txt"}, {"b10.txt", "A-001.txt"}, {"B2.txt", "A-002.txt"}}},
    {.name = "extension_typed_in_capitals",
     .files = {"a.txt"},
     .typed = "TXT",
     .renamed = {{"a.txt", "A-000.TXT"}}},
    {.name = "names_of_both_cases",
     .files = {"b.txt", "A.TXT"},
     .typed = "TXT",
     .renamed = {{"A.TXT", "A-000.TXT"}, {"b.txt", "A-001.TXT"}}},
    {.name = "identifier_behind",
     .files = {"a.txt", "b.txt"},
     .typed = "txt",
     .in_front = false,
     .renamed = {{"a.txt", "000A-.txt"}, {"b.txt", "001A-.txt"}}},
    {.name = "empty_identifier_start_7",
     .files = {"a.txt"},
     .typed = "txt",
     .identifier = "",
     .start = "7",
     .renamed = {{"a.txt", "007.txt"}}},
    {.name = "start_minus_3",
     .files = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"},
     .typed = "txt",
     .start = "-3",
     .renamed = {{"a.txt", "A-0-3.txt"},
                 {"b.txt", "A-0-2.txt"},
                 {"c.txt", "A-0-1.txt"},
                 {"d.txt", "A-000.txt"},
                 {"e.txt", "A-001.txt"}}},
    {.name = "width_dollar_10_is_16",
     .files = {"a.txt"},
     .typed = "txt",
     .width = "$10",
     .renamed = {{"a.txt", "A-0000000000000000.txt"}}},
    {.name = "name_without_dot_gets_the_extension",
     .files = {"abc", "abc.txt"},
     .typed = "abc",
     .renamed = {{"abc", "A-000.abc"}}},
};

class CompleteRunTest : public WorkflowTest, public ::testing::WithParamInterface<RunRow> {};

TEST_P(CompleteRunTest, RenamesTheChosenFilesAndResetsTheWindow) {
  const RunRow& row = GetParam();
  for (const auto& file : row.files) AddFile(file);
  // Starting from the real folder keeps the bystanders in the expectation, so a run that touched
  // one of them would fail the comparison.
  Tree expected = Disk();
  for (const auto& [old_name, new_name] : row.renamed) {
    expected.erase(old_name);
    // The new name must carry the bytes of the old one, which also catches files that were given
    // each other's numbers.
    expected[new_name] = ContentOf(old_name);
  }
  ASSERT_NO_FATAL_FAILURE(Open());

  Type("Edit3", row.identifier);
  // setText works on a disabled box where key presses do not; both number boxes are still closed
  // here.
  Box("Edit4")->setText(row.width);
  Box("Edit5")->setText(row.start);
  QTest::mouseClick(Radio(row.in_front ? "RadioButton1" : "RadioButton2"), Qt::LeftButton);
  // Typing the extension chooses the files and enables the button, so it comes last before the
  // run.
  Type("Edit2", row.typed);
  ASSERT_TRUE(Button("TestButton")->isEnabled());
  StartRun(row.start_by);

  EXPECT_EQ(Disk(), expected);
  // The message after << is built only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(shown_.empty()) << "first dialog: " << ::testing::PrintToString(shown_.front());
  const int n = static_cast<int>(row.renamed.size());
  // One file ends at (1, 2), five files at (9, 10): a finished run leaves the bar one step short
  // of its maximum.
  EXPECT_EQ(Bar(), std::make_pair(2 * n - 1, 2 * n));
  // The file list was read again: it shows the new names, and its change
  // emptied the extension box.
  std::set<std::string> listed;
  // The expected list is the expected disk without folders, whose keys end in a slash, and without
  // hidden files.
  for (const auto& [name, content] : expected)
    if (name.front() != '.' && name.back() != '/') listed.insert(name);
  EXPECT_EQ(Listed(), listed);
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
  EXPECT_FALSE(Button("TestButton")->isEnabled());
  EXPECT_EQ(Label3(), kEmptyExtensionLabel);
}

INSTANTIATE_TEST_SUITE_P(Workflow, CompleteRunTest, ::testing::ValuesIn(kRuns), RowName<RunRow>);

TEST_F(WorkflowTest, RepeatedRunIsRefusedAndAnotherIdentifierRunsAtOnce) {
  for (const char* name : {"c.txt", "a.txt", "b.txt"}) AddFile(name);
  ASSERT_NO_FATAL_FAILURE(Open());
  Type("Edit3", "A-");
  Type("Edit2", "txt");
  StartRun(Start::Click);
  const Tree after_first = Disk();
  // The rest of the test relies on these names, so a mismatch ends it here.
  ASSERT_EQ(after_first, (Tree{{"A-000.txt", ContentOf("a.txt")},
                               {"A-001.txt", ContentOf("b.txt")},
                               {"A-002.txt", ContentOf("c.txt")}}));

  // The finished run emptied the box, so the extension must be typed again. It now matches the
  // three renamed files.
  Type("Edit2", "txt");
  EXPECT_EQ(Bar(), std::make_pair(0, 6)) << "a selection puts the bar back to its start";
  ASSERT_TRUE(Button("TestButton")->isEnabled());
  // The identifier is still A-, so the first new name would be A-000.txt, which the first chosen
  // file already has.
  StartRun(Start::Click);

  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Error");
  EXPECT_EQ(shown_[0].text, kConflictText);
  EXPECT_EQ(shown_[0].icon, QMessageBox::Critical);
  // The focus goes to the identifier, the setting that has to change.
  EXPECT_EQ(Focus(), "Edit3");
  EXPECT_EQ(Disk(), after_first);
  EXPECT_EQ(Bar(), std::make_pair(0, 6)) << "the conflict was found at index 0";
  EXPECT_EQ(Box("Edit2")->text(), "txt");
  EXPECT_TRUE(Button("TestButton")->isEnabled());
  EXPECT_EQ(Label3(), CountLabel("txt", 3));

  // Only the identifier changes; the selection made before still holds.
  Type("Edit3", "B-");
  // The extension is not typed again: a refused run must leave the chosen files ready for the next
  // start.
  StartRun(Start::Click);
  EXPECT_EQ(shown_.size(), 1u);
  // Contents still follow the very first names, through two renames.
  EXPECT_EQ(Disk(), (Tree{{"B-000.txt", ContentOf("a.txt")},
                          {"B-001.txt", ContentOf("b.txt")},
                          {"B-002.txt", ContentOf("c.txt")}}));
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
}

// ---------------------------------------------------------------------------
// Runs stopped before any rename: conflicts and refusals

struct StopRow {
  // Each row describes one run that must stop with a message. The same files must then be renamed
  // under other settings, which is what chosen is for.
  std::string name;
  std::vector<std::string> files{};
  std::vector<std::string> folders{};
  QString typed = "txt";
  QString identifier = "A-";
  QString width = "3";
  QString message;
  // Position and maximum while the window waits after the message. A conflict leaves the position
  // at the index of the file where it was found; the other refusals in the table leave the bar
  // full.
  std::pair<int, int> bar{};
  std::vector<std::string> chosen{};  // in list order
  // The control to change next, which gets the focus with its whole text
  // selected: the identifier box, or the width's (its check box while closed).
  const char* focus = "Edit3";
  // When set, the test ticks CheckBox1 before the run, and the focus can then go to the width box
  // itself.
  bool width_box_open = false;
};

// Conflicts ignore letter case: A-000.TXT blocks the new name A-000.txt at index 0. In the second
// row A-000x.txt sorts first and its new name is free, then A-001.txt meets its own name at index
// 1, so the bar stands at 1 of 4. Width 0 writes no digits, so without an identifier the new name
// would be .txt, a hidden file. $100 is hexadecimal for 256, one above the limit.
const StopRow kStops[] = {
    {.name = "conflict_in_other_letter_case",
     .files = {"A-000.TXT"},
     .message = kConflictText,
     .bar = {0, 2},
     .chosen = {"A-000.TXT"}},
    {.name = "conflict_at_second_file",
     .files = {"A-001.txt", "A-000x.txt"},
     .message = kConflictText,
     .bar = {1, 4},
     .chosen = {"A-000x.txt", "A-001.txt"}},
    {.name = "identifier_naming_a_subfolder",
     .files = {"a.txt", "b.txt"},
     .folders = {"sub"},
     .identifier = "sub/",
     .message = kSlashRefusedText,
     .bar = {4, 4},
     .chosen = {"a.txt", "b.txt"}},
    {.name = "identifier_leaving_the_folder",
     .files = {"a.txt"},
     .identifier = "../",
     .message = kSlashRefusedText,
     .bar = {2, 2},
     .chosen = {"a.txt"}},
    {.name = "identifier_hiding_the_files",
     .files = {"a.txt", "b.txt"},
     .identifier = ".",
     .message = kHiddenRefusedText,
     .bar = {4, 4},
     .chosen = {"a.txt", "b.txt"}},
    {.name = "no_identifier_and_no_number",
     .files = {"a.txt"},
     .identifier = "",
     .width = "0",
     .message = kHiddenRefusedText,
     .bar = {2, 2},
     .chosen = {"a.txt"}},
    {.name = "width_256",
     .files = {"a.txt", "b.txt"},
     .width = "256",
     .message = kWidthRefusedText,
     .bar = {4, 4},
     .chosen = {"a.txt", "b.txt"},
     .focus = "CheckBox1"},
    {.name = "width_hex_256",
     .files = {"a.txt"},
     .width = "$100",
     .message = kWidthRefusedText,
     .bar = {2, 2},
     .chosen = {"a.txt"},
     .focus = "CheckBox1"},
    {.name = "width_256_in_the_open_box",
     .files = {"a.txt"},
     .width = "256",
     .message = kWidthRefusedText,
     .bar = {2, 2},
     .chosen = {"a.txt"},
     .focus = "Edit4",
     .width_box_open = true},
};

class StoppedRunTest : public WorkflowTest, public ::testing::WithParamInterface<StopRow> {};

TEST_P(StoppedRunTest, ShowsTheErrorRenamesNothingAndKeepsTheWindow) {
  const StopRow& row = GetParam();
  // Folders come first, because AddFile cannot create a file in a missing one.
  for (const auto& folder : row.folders) AddFolder(folder);
  for (const auto& file : row.files) AddFile(file);
  const Tree before = Disk();
  ASSERT_NO_FATAL_FAILURE(Open());
  Type("Edit3", row.identifier);
  // The tick has to come before the run, since the focus expected after the error depends on
  // whether the width box is open.
  if (row.width_box_open) window_->findChild<QAbstractButton*>("CheckBox1")->click();
  Box("Edit4")->setText(row.width);
  Type("Edit2", row.typed);
  // Kept to show below that the refusal does not count the files again.
  const QString label = Label3();
  ASSERT_TRUE(Button("TestButton")->isEnabled());
  StartRun(Start::Click);

  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Error");
  EXPECT_EQ(shown_[0].text, row.message);
  EXPECT_EQ(shown_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(shown_[0].buttons, QStringList{"OK"});
  EXPECT_EQ(Focus(), row.focus);
  // The cast gives null when the check box has the focus, and the selection test is then left out
  // because there is no text to select.
  if (auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    EXPECT_EQ(box->selectedText(), box->text()) << "typing must replace the old text";
  }
  EXPECT_EQ(Disk(), before);
  EXPECT_EQ(Bar(), row.bar);
  EXPECT_EQ(Box("Edit2")->text(), row.typed);
  EXPECT_EQ(Label3(), label);
  EXPECT_TRUE(Button("TestButton")->isEnabled());

  // The selection is intact: with sound settings the same files are renamed.
  Type("Edit3", "Z-");
  Box("Edit4")->setText("3");
  StartRun(Start::Click);
  Tree expected = before;
  for (std::size_t i = 0; i < row.chosen.size(); ++i) {
    expected.erase(row.chosen[i]);
    // The index is put behind two fixed zeros, which holds for fewer than ten chosen files. The
    // extension is the typed txt, so A-000.TXT becomes Z-000.txt.
    expected["Z-00" + std::to_string(i) + ".txt"] = ContentOf(row.chosen[i]);
  }
  EXPECT_EQ(Disk(), expected);
  // The count is still the one from the refusal, so the second run showed no message.
  EXPECT_EQ(shown_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Workflow, StoppedRunTest, ::testing::ValuesIn(kStops), RowName<StopRow>);

// The listed folder moved away and a link to another put in its place: the
// run is refused, neither folder changes, and the window keeps its state.
TEST_F(WorkflowTest, FolderSwappedSinceTheListingIsRefusedAndKeepsTheWindow) {
  AddFolder("work");
  AddFolder("other");
  // Both folders hold the same names, so the swap cannot be noticed by looking for the listed
  // names; the contents tell the folders apart.
  for (const char* name : {"work/a.txt", "work/b.txt", "other/a.txt", "other/b.txt"}) AddFile(name);
  ASSERT_NO_FATAL_FAILURE(Open());
  // The listing must be made before the swap, as the run has to compare against the folder that
  // was listed.
  Tree1()->setDirectory(root_ + "/work");
  Type("Edit2", "txt");
  ASSERT_TRUE(Button("TestButton")->isEnabled());
  const QString label = Label3();
  const fs::path work = fs::path(root_) / "work";
  fs::rename(work, fs::path(root_) / "work-moved");
  // A relative link target is resolved from the folder that holds the link, so "other" means
  // root_/other.
  fs::create_directory_symlink("other", work);
  // Taken after the swap, so that the comparison below shows just what the run did.
  const Tree before = Disk();

  StartRun(Start::Click);

  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Error");
  EXPECT_EQ(shown_[0].text, kFolderChangedText);
  EXPECT_EQ(Focus(), "Edit3");
  EXPECT_EQ(Disk(), before);
  // Contents carry the path used at creation, so the moved file still answers to work/a.txt.
  EXPECT_EQ(Disk().at("work-moved/a.txt"), ContentOf("work/a.txt"));
  EXPECT_EQ(Box("Edit2")->text(), "txt");
  EXPECT_EQ(Label3(), label);
  EXPECT_TRUE(Button("TestButton")->isEnabled());
}

// ---------------------------------------------------------------------------
// Number boxes that do not hold an integer

struct ConversionRow {
  // One text for each number box. At least one of them does not parse, and the message must quote
  // that one.
  std::string name;
  QString width;
  QString start;
  QString shown_text;  // the box text the message quotes
};

// A trailing space is refused, not trimmed, and the message quotes it too. 2147483648 is one above
// the largest signed 32-bit integer, 2147483647. In the last row both boxes are wrong and the
// quoted text is w, which shows that the width is read first.
const ConversionRow kConversions[] = {
    {"width_letters", "abc", "0", "abc"},
    {"start_letters", "3", "abc", "abc"},
    {"width_trailing_space", "3 ", "0", "3 "},
    {"start_empty", "3", "", ""},
    {"start_above_32_bits", "3", "2147483648", "2147483648"},
    {"width_read_before_start", "w", "s", "w"},
};

class ConversionErrorTest : public WorkflowTest,
                            public ::testing::WithParamInterface<ConversionRow> {};

TEST_P(ConversionErrorTest, ReachesTheErrorDisplayAndRenamesNothing) {
  const ConversionRow& row = GetParam();
  for (const char* name : {"a.txt", "b.txt"}) AddFile(name);
  const Tree before = Disk();
  ASSERT_NO_FATAL_FAILURE(Open());
  // Both boxes are disabled, so the texts are set directly. They must not stop the extension typed
  // next from choosing files.
  Box("Edit4")->setText(row.width);
  Box("Edit5")->setText(row.start);
  Type("Edit2", "txt");
  StartRun(Start::Click);

  ASSERT_EQ(shown_.size(), 1u);
  // This title is the application name set in SetUp, unlike the "Error" of the refusals.
  EXPECT_EQ(shown_[0].title, "Kestrova");
  EXPECT_EQ(shown_[0].text,
            QStringLiteral("'%1' is not a valid integer value.").arg(row.shown_text));
  EXPECT_EQ(shown_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(shown_[0].buttons, QStringList{"OK"});
  EXPECT_EQ(Disk(), before);
  EXPECT_EQ(Bar(), std::make_pair(4, 4)) << "the bar stays full";
  // The extension is still there, so the list was not read again after the error.
  EXPECT_EQ(Box("Edit2")->text(), "txt");
  EXPECT_EQ(Label3(), CountLabel("txt", 2));
  EXPECT_TRUE(Button("TestButton")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Workflow, ConversionErrorTest, ::testing::ValuesIn(kConversions),
                         RowName<ConversionRow>);

// ---------------------------------------------------------------------------
// Failed renames are reported, after the rename pass and before the re-read

struct FailureRow {
  // after maps each name expected on disk to the original file whose bytes it must hold, so it
  // states both which renames worked and which did not.
  std::string name;
  std::vector<std::string> files{};
  std::vector<std::string> removed_before_run{};  // still listed, gone from disk
  QString width = "3";
  std::vector<std::pair<std::string, std::string>> after{};  // name -> whose content
  QStringList report{};                                      // the dialog's lines
};

// count must not be negative: the cast would turn it into a huge length.
std::string Zeros(int count) {
  return std::string(static_cast<std::size_t>(count), '0');
}

// 22 files whose 263-byte new names no file system takes: only the first 20
// failures are listed.
FailureRow ManyTooLong() {
  FailureRow row{.name = "more_than_twenty_failures", .width = "255"};
  row.report << "有 22 个文件未能更名 !";
  for (int i = 0; i < 22; ++i) {
    // Two digits, f00.txt to f21.txt, make the list order equal the order of the numbers; without
    // the padding f10 would come before f2.
    const std::string old_name = QStringLiteral("f%1.txt").arg(i, 2, 10, QChar('0')).toStdString();
    row.files.push_back(old_name);
    // Since no rename works, each file is expected under its own name.
    row.after.emplace_back(old_name, old_name);
    if (i < 20) {
      const std::string number = QString::number(i).toStdString();
      // The digits of the number count towards the width: for i = 10 the name has 253 zeros and
      // then 10, 255 digits in all.
      row.report << QString::fromStdString(old_name + " → aaa-" +
                                           Zeros(255 - static_cast<int>(number.size())) + number +
                                           ".txt：文件名太长");
    }
  }
  // This line stands for the failures beyond the twentieth. The report has 1 + 20 + 1 = 22 lines.
  row.report << "……";
  return row;
}

// A failure does not stop the pass. In the first row a.txt finds aaa-000.txt taken, and that file
// is then itself renamed to aaa-001.txt. In the second row the missing b.txt uses up number 001,
// so c.txt gets 002. With width 0 both files want aaa-.txt and the first one gets it. Width 255
// passes the width check, but the whole name is then too long.
const FailureRow kFailures[] = {
    {.name = "target_exists",
     .files = {"a.txt", "aaa-000.txt"},
     .after = {{"a.txt", "a.txt"}, {"aaa-001.txt", "aaa-000.txt"}},
     .report = {"有 1 个文件未能更名 !", "a.txt → aaa-000.txt：目标文件已存在"}},
    {.name = "chosen_file_removed",
     .files = {"a.txt", "b.txt", "c.txt"},
     .removed_before_run = {"b.txt"},
     .after = {{"aaa-000.txt", "a.txt"}, {"aaa-002.txt", "c.txt"}},
     .report = {"有 1 个文件未能更名 !", "b.txt → aaa-001.txt：文件不存在"}},
    {.name = "zero_width_gives_one_name",
     .files = {"a.txt", "b.txt"},
     .width = "0",
     .after = {{"aaa-.txt", "a.txt"}, {"b.txt", "b.txt"}},
     .report = {"有 1 个文件未能更名 !", "b.txt → aaa-.txt：目标文件已存在"}},
    {.name = "width_255_names_too_long",
     .files = {"a.txt", "b.txt"},
     .width = "255",
     .after = {{"a.txt", "a.txt"}, {"b.txt", "b.txt"}},
     .report = {"有 2 个文件未能更名 !",
                QString::fromStdString("a.txt → aaa-" + Zeros(255) + ".txt：文件名太长"),
                QString::fromStdString("b.txt → aaa-" + Zeros(254) + "1.txt：文件名太长")}},
    ManyTooLong(),
};

class FailureReportTest : public WorkflowTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailureReportTest, ListsWhatFailedAndWhyThenReadsTheListAgain) {
  const FailureRow& row = GetParam();
  for (const auto& file : row.files) AddFile(file);
  // Built from the row, not from the disk, because some files are removed before the run.
  Tree expected;
  for (const auto& [name, original] : row.after) expected[name] = ContentOf(original);
  ASSERT_NO_FATAL_FAILURE(Open());
  Box("Edit4")->setText(row.width);
  Type("Edit2", "txt");
  // Removal comes after typing, so the names are already chosen when their files disappear.
  for (const auto& name : row.removed_before_run) fs::remove(fs::path(root_) / name);

  Tree disk_at_dialog;
  QString extension_at_dialog;
  // The callback writes to the two locals above by reference, so it may run only during this test
  // body. StartRun returns after the box has closed, and both values are filled by then.
  on_dialog_ = [&] {
    disk_at_dialog = Disk();
    extension_at_dialog = Box("Edit2")->text();
  };
  StartRun(Start::Click);

  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Error");
  EXPECT_EQ(shown_[0].icon, QMessageBox::Critical);
  // Splitting at line breaks makes the comparison cover the number and order of the lines too.
  EXPECT_EQ(shown_[0].text.split('\n'), row.report);
  EXPECT_EQ(disk_at_dialog, expected) << "the report follows the whole rename pass";
  EXPECT_EQ(extension_at_dialog, "txt") << "the report comes before the list is read again";

  EXPECT_EQ(Disk(), expected);
  const int n = static_cast<int>(row.files.size());
  // The bar counts chosen files, not successful renames: 22 failures still end at (43, 44).
  EXPECT_EQ(Bar(), std::make_pair(2 * n - 1, 2 * n));
  std::set<std::string> listed;
  // The new reading must show the names that are on disk after the failures.
  for (const auto& [name, original] : row.after) listed.insert(name);
  EXPECT_EQ(Listed(), listed);
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
  EXPECT_FALSE(Button("TestButton")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Workflow, FailureReportTest, ::testing::ValuesIn(kFailures),
                         RowName<FailureRow>);

// ---------------------------------------------------------------------------
// The extension box

struct TypingRow {
  // keys is what gets typed, box_after what must remain of it; the two differ when the window
  // empties the box.
  std::string name;
  std::vector<std::string> files;
  QString keys;
  QString box_after;
  // The extension in the label is in small letters, even when it was typed in capitals.
  QString label;
  // True only where at least one file matches the extension left in the box.
  bool start_enabled;
};

// The extension part begins at the first dot, so a.b.txt has b.txt and is not matched by txt.
// Reserved extensions empty the box in any letter case. The limit is four bytes, not four
// characters: 文 takes three in UTF-8, so 文a fits with 4 while 文ab with 5 and 文件 with 6 do not.
const TypingRow kTyping[] = {
    {"txt_chooses_both_letter_cases",
     {"A.TXT", "b.txt", "a.b.txt", ".txt", "c.md"},
     "txt",
     "txt",
     CountLabel("txt", 2),
     true},
    {"TXT_chooses_both_letter_cases",
     {"A.TXT", "b.txt", "a.b.txt", ".txt", "c.md"},
     "TXT",
     "TXT",
     CountLabel("txt", 2),
     true},
    {"extension_part_starts_at_first_dot", {"a.b.txt"}, "txt", "txt", CountLabel("txt", 0), false},
    {"name_without_dot", {"abc", "abc.txt"}, "ABC", "ABC", CountLabel("abc", 1), true},
    {"ex_stays", {"a.ex", "b.EX", "c.exe"}, "ex", "ex", CountLabel("ex", 2), true},
    {"exe_reserved", {"a.ex", "c.exe"}, "exe", "", kEmptyExtensionLabel, false},
    {"Exe_reserved", {"c.exe"}, "Exe", "", kEmptyExtensionLabel, false},
    {"dLl_reserved", {"x.dll"}, "dLl", "", kEmptyExtensionLabel, false},
    {"DEP_reserved", {"x.dep"}, "DEP", "", kEmptyExtensionLabel, false},
    {"four_bytes_kept", {"x.abcd"}, "abcd", "abcd", CountLabel("abcd", 1), true},
    {"fifth_byte_empties_the_box", {"x.abcd", "y.abcde"}, "abcde", "", kEmptyExtensionLabel, false},
    {"chinese_character_and_one_byte_fit", {"x.文a"}, "文a", "文a", CountLabel("文a", 1), true},
    {"chinese_character_and_two_bytes_too_long",
     {"x.文ab"},
     "文ab",
     "",
     kEmptyExtensionLabel,
     false},
    {"two_chinese_characters_too_long", {"x.文件"}, "文件", "", kEmptyExtensionLabel, false},
};

class TypingTest : public WorkflowTest, public ::testing::WithParamInterface<TypingRow> {};

TEST_P(TypingTest, SelectsCountsAndEnablesTheStartButton) {
  const TypingRow& row = GetParam();
  for (const auto& file : row.files) AddFile(file);
  ASSERT_NO_FATAL_FAILURE(Open());
  // No call to setFocus is needed, as the window opens with the focus in this box.
  TypeText(Box("Edit2"), row.keys);

  EXPECT_EQ(Box("Edit2")->text(), row.box_after);
  EXPECT_EQ(Label3(), row.label);
  EXPECT_EQ(Button("TestButton")->isEnabled(), row.start_enabled);
}

INSTANTIATE_TEST_SUITE_P(Workflow, TypingTest, ::testing::ValuesIn(kTyping), RowName<TypingRow>);

// Follows the states between the keys, which the table above leaves unchecked: a prefix of a
// reserved extension must work like any other extension.
TEST_F(WorkflowTest, TypingEXEEmptiesTheBoxAtTheThirdLetter) {
  for (const char* name : {"a.ex", "b.EX", "c.exe", "d.e"}) AddFile(name);
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Step {
    char key;
    QString box;
    QString label;
    bool enabled;
  };
  // e matches d.e alone, ex matches a.ex and b.EX, and the last e completes exe, so c.exe is never
  // counted.
  const Step steps[] = {{'e', "e", CountLabel("e", 1), true},
                        {'x', "ex", CountLabel("ex", 2), true},
                        {'e', "", kEmptyExtensionLabel, false}};
  for (const Step& step : steps) {
    // Adds the expected box text to a failure message, which tells the steps apart.
    SCOPED_TRACE(step.box.toStdString());
    QTest::keyClick(Box("Edit2"), step.key);
    EXPECT_EQ(Box("Edit2")->text(), step.box);
    EXPECT_EQ(Label3(), step.label);
    EXPECT_EQ(Button("TestButton")->isEnabled(), step.enabled);
  }
}

// ---------------------------------------------------------------------------
// Folder changes and re-reading the list

struct FolderChangeRow {
  // label depends on typed: emptying a filled box ends with the empty-extension text, while a box
  // that was already empty leaves the total in place.
  std::string name;
  QString typed;
  QString label;
};

// 12 is the number of visible files in the inner folder; the loop in the test must create just as
// many.
const FolderChangeRow kFolderChanges[] = {
    {"with_txt_in_the_box", "txt", kEmptyExtensionLabel},
    {"with_an_empty_box", "", TotalLabel(12)},
};

class FolderChangeTest : public WorkflowTest,
                         public ::testing::WithParamInterface<FolderChangeRow> {};

TEST_P(FolderChangeTest, ListsTheNewFolderAndEmptiesTheBox) {
  const FolderChangeRow& row = GetParam();
  AddFile("top.txt");
  AddFolder("inner/deeper");
  std::set<std::string> inner_files;
  for (int i = 1; i <= 12; ++i) {
    // The mixed extensions (f1.txt, f2.md) make sure that txt in the box does not limit the new
    // listing.
    const std::string name = "f" + std::to_string(i) + (i % 2 ? ".txt" : ".md");
    AddFile("inner/" + name);
    inner_files.insert(name);
  }
  // Left out of inner_files on purpose: the list must not show it and the total must stay 12.
  AddFile("inner/.hidden");
  ASSERT_NO_FATAL_FAILURE(Open());
  TypeText(Box("Edit2"), row.typed);
  // Takes the focus away, so that the later check cannot pass just because it never moved.
  Box("Edit3")->setFocus();

  const std::string inner = root_ + "/inner";
  // The change is made through the directory list and must reach the path box, the file list and
  // the label from there.
  Tree1()->setDirectory(inner);

  EXPECT_EQ(Label3(), row.label);
  EXPECT_EQ(Box("Edit1")->text().toStdString(), inner);
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
  EXPECT_FALSE(Button("TestButton")->isEnabled());
  // The exact set also rules out top.txt from the old folder and the subfolder deeper.
  EXPECT_EQ(Listed(), inner_files);
}

INSTANTIATE_TEST_SUITE_P(Workflow, FolderChangeTest, ::testing::ValuesIn(kFolderChanges),
                         RowName<FolderChangeRow>);

// Four user actions that must have the same effect: read the folder again, empty the extension box
// and drop the selection in the list.
enum class Reread { RefreshButton, ClickIntoExtensionBox, ClickOnFileName, TypeAheadInFileList };

struct RereadRow {
  std::string name;
  Reread action;
  QString typed;
  QString label;
};

// The total of 3 includes z.txt, which is added after the window opened with two files.
const RereadRow kRereads[] = {
    {"refresh_button_with_txt", Reread::RefreshButton, "txt", kEmptyExtensionLabel},
    {"refresh_button_with_empty_box", Reread::RefreshButton, "", TotalLabel(3)},
    {"click_into_extension_box_with_txt", Reread::ClickIntoExtensionBox, "txt",
     kEmptyExtensionLabel},
    {"click_into_extension_box_with_empty_box", Reread::ClickIntoExtensionBox, "", TotalLabel(3)},
    {"click_on_file_name_with_txt", Reread::ClickOnFileName, "txt", kEmptyExtensionLabel},
    {"click_on_file_name_with_empty_box", Reread::ClickOnFileName, "", TotalLabel(3)},
    {"type_ahead_in_file_list", Reread::TypeAheadInFileList, "txt", kEmptyExtensionLabel},
};

class RereadTest : public WorkflowTest, public ::testing::WithParamInterface<RereadRow> {};

TEST_P(RereadTest, ListsTheFolderAgainAndLeavesNoNameSelected) {
  const RereadRow& row = GetParam();
  for (const char* name : {"a.txt", "b.txt"}) AddFile(name);
  ASSERT_NO_FATAL_FAILURE(Open());
  TypeText(Box("Edit2"), row.typed);
  AddFile("z.txt");  // appears only when the folder is read again
  // With the focus elsewhere, the click into the extension box really enters it, and the final
  // focus check means something for every action.
  Box("Edit3")->setFocus();

  FileListBox* list = FileList();
  switch (row.action) {
    case Reread::RefreshButton:
      QTest::mouseClick(Button("btnBrowse"), Qt::LeftButton);
      break;
    case Reread::ClickIntoExtensionBox:
      QTest::mouseClick(Box("Edit2"), Qt::LeftButton);
      break;
    case Reread::ClickOnFileName:
      // An item view takes mouse events on its viewport, and visualRect uses the same coordinates.
      // Row 1 is b.txt, as z.txt is not listed yet.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualRect(list->model()->index(1, 0)).center());
      break;
    case Reread::TypeAheadInFileList:
      // The list needs the focus for the key to act as type-ahead, which would move to b.txt in a
      // plain Qt list.
      list->setFocus();
      QTest::keyClick(list, 'b');
      break;
  }

  EXPECT_EQ(Listed(), (std::set<std::string>{"a.txt", "b.txt", "z.txt"}));
  // A click or type-ahead in a plain list would leave b.txt selected; the new reading has to clear
  // that.
  EXPECT_TRUE(list->selectionModel()->selectedIndexes().isEmpty());
  EXPECT_EQ(Label3(), row.label);
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
  EXPECT_FALSE(Button("TestButton")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Workflow, RereadTest, ::testing::ValuesIn(kRereads), RowName<RereadRow>);

// Only the left button clicks; the others once listed the folder again too.
TEST_F(WorkflowTest, OtherMouseButtonsInTheExtensionBoxListNothing) {
  AddFile("a.txt");
  ASSERT_NO_FATAL_FAILURE(Open());
  Type("Edit2", "txt");
  AddFile("z.txt");  // would appear if the folder were read again
  // A new reading would have emptied the box and disabled the button, so the two checks that
  // follow cover both the list and the selection.
  QTest::mouseClick(Box("Edit2"), Qt::MiddleButton);
  EXPECT_EQ(Listed(), (std::set<std::string>{"a.txt"}));
  EXPECT_TRUE(Button("TestButton")->isEnabled());
}

// A typed extension once showed as markup in the count label.
TEST_F(WorkflowTest, TheCountLabelShowsMarkupAsText) {
  AddFile("x.<b>");
  ASSERT_NO_FATAL_FAILURE(Open());
  Type("Edit2", "<b>");
  EXPECT_EQ(Label3(), CountLabel("<b>", 1));
  // The text alone would compare equal either way; the format decides whether QLabel draws it as
  // written.
  EXPECT_EQ(window_->findChild<QLabel*>("Label3")->textFormat(), Qt::PlainText);
}

// ---------------------------------------------------------------------------
// The check boxes unlock the number boxes; a run reads them either way

struct NumberBoxRow {
  // check and box are the object names of a check box and the number box it opens; default_text is
  // what that box holds before anyone types.
  std::string name;
  const char* check;
  const char* box;
  QString default_text;
  QString typed;
  std::string new_name;  // of a.txt, identifier aaa- in front
};

// The first row changes the width only, so start 0 becomes 00000. The second changes the start
// only, so 7 at width 3 becomes 007.
const NumberBoxRow kNumberBoxes[] = {
    {"width", "CheckBox1", "Edit4", "3", "5", "aaa-00000.txt"},
    {"start", "CheckBox2", "Edit5", "0", "7", "aaa-007.txt"},
};

class NumberBoxTest : public WorkflowTest, public ::testing::WithParamInterface<NumberBoxRow> {};

TEST_P(NumberBoxTest, CheckBoxEnablesAndDisablesTheBoxKeepingItsText) {
  const NumberBoxRow& row = GetParam();
  AddFile("a.txt");
  ASSERT_NO_FATAL_FAILURE(Open());
  QCheckBox* check = Check(row.check);
  QLineEdit* box = Box(row.box);

  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_TRUE(check->isChecked());
  EXPECT_TRUE(box->isEnabled());
  // Opening the box must not change the default in it.
  EXPECT_EQ(box->text(), row.default_text);

  Type(row.box, row.typed);
  ASSERT_EQ(box->text(), row.typed);
  // The second click closes the box again, so the run further down has to use a value from a
  // disabled box.
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_FALSE(check->isChecked());
  EXPECT_FALSE(box->isEnabled());
  EXPECT_EQ(box->text(), row.typed);
  // Qt delivers no key presses to a disabled widget, so the 9 must not appear.
  QTest::keyClicks(box, "9");
  EXPECT_EQ(box->text(), row.typed) << "a disabled box takes no typing";

  Type("Edit2", "txt");
  StartRun(Start::Click);
  // The typed value counts although its box is closed: a check box controls editing, not whether
  // the number is used.
  EXPECT_EQ(Disk(), (Tree{{row.new_name, ContentOf("a.txt")}}));
}

INSTANTIATE_TEST_SUITE_P(Workflow, NumberBoxTest, ::testing::ValuesIn(kNumberBoxes),
                         RowName<NumberBoxRow>);

}  // namespace
