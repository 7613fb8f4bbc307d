/*
 * Drives a real list widget over files made in a temporary folder and checks which names it shows,
 * their order, what is selected and which signals are raised. The fixture's Open only hands over a
 * path; the reading follows at the first request for names or the first show, so a test picks that
 * moment by what it calls next. After that first reading, a new path or a reread reads at once. A
 * test that counts signals attaches its spy after any reading that should not be counted. The
 * parameterized suites reuse the same fixture for sort order, type-ahead on a hand-moved clock and
 * the icon of a file name.
 */
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/row_name.h"
#include "support/temp_folder.h"
#include "widgets/FileListBox.h"
#include "widgets/Icons.h"

namespace kestrova::widgets {
namespace {

using kestrova::testing::RowName;

using kestrova::testing::TempFolder;
using Names = std::vector<std::string>;

// std::span has no operator==, so the names are copied into a vector that EXPECT_EQ can compare
// and print.
Names ToVector(std::span<const std::string> names) {
  return {names.begin(), names.end()};
}

class FileListTest : public ::testing::Test {
 protected:
  // A list on the folder, not yet read.
  void Open(const std::string& path) { list.setDirectory(path); }

  // When the folder has not been read yet, showing the list reads it. A failed ASSERT in here
  // leaves only this helper, not the test that called it.
  void Show() {
    list.resize(200, 240);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  }

  // visualRect answers in viewport coordinates, so the click must go to the viewport and not to
  // the list itself. The row has to exist already: an invalid index gives an empty rectangle and
  // the click would hit no name.
  void ClickRow(int row) {
    const QRect rect = list.visualRect(list.model()->index(row, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
  }

  // Declared before the list so that it is destroyed after it: the list never outlives the folder
  // it was pointed at.
  TempFolder folder;
  FileListBox list;
};

TEST_F(FileListTest, ListsFilesWithoutFoldersOrHiddenNames) {
  folder.AddFile("b.txt");
  folder.AddFile(".hidden");
  folder.AddFile("a.dat");
  folder.AddFolder("sub");
  folder.AddFolder(".git");
  Open(folder.path());
  // The request for names does the reading. The files were added with b.txt first, so this checks
  // the sorting as well as the filtering.
  EXPECT_EQ(ToVector(list.names()), (Names{"a.dat", "b.txt"}));
}

// The descriptors of this process that lead to `folder`.
int OpenDescriptorsOf(const std::string& folder) {
  // Each entry of /proc/self/fd is a symbolic link to what that descriptor has open. The
  // comparison is by exact path, so a folder spelled with a trailing slash or through a link would
  // count as 0.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The overload with an error code gives an empty path for a link that cannot be read, which
    // simply does not match, where the other overload would throw.
    if (std::filesystem::read_symlink(entry.path(), error) == folder) ++count;
  }
  return count;
}

// A shown folder on a removable volume once stayed open, so the volume could
// not be unmounted while the window showed it.
TEST_F(FileListTest, KeepsTheFolderClosedBetweenReadings) {
  folder.AddFile("a.txt");
  Open(folder.path());
  // Forces the reading first; without it the count of 0 below would hold for a folder that had not
  // been opened at all.
  ASSERT_EQ(ToVector(list.names()), (Names{"a.txt"}));
  EXPECT_EQ(OpenDescriptorsOf(folder.path()), 0);
  ASSERT_NE(list.folder(), nullptr);
  EXPECT_EQ(list.folder()->path(), folder.path());
  EXPECT_FALSE(list.folder()->IsStillAtItsPath()) << "closed, it is nobody's to rename in";
  // The same folder opened again does answer yes, so the refusal above comes from its being closed
  // and not from a wrong path.
  EXPECT_TRUE(list.folder()->Reopen()->IsStillAtItsPath());
}

// A name that is not valid UTF-8 must reach the rename with its own bytes.
TEST_F(FileListTest, KeepsRawBytesOfNamesThatAreNotUtf8) {
  // The bytes 0xff and 0xfe occur in no valid UTF-8 text. The second escape ends at the dot, which
  // is not a hexadecimal digit.
  folder.AddFile("\xff\xfe.txt");
  Open(folder.path());
  EXPECT_EQ(ToVector(list.names()), (Names{"\xff\xfe.txt"}));
  // Only some text is required here: the raw bytes have no exact form as a QString, so the display
  // cannot stand in for names().
  EXPECT_FALSE(list.model()->index(0, 0).data().toString().isEmpty());
}

TEST_F(FileListTest, ShowsUtf8NamesAsTheirText) {
  folder.AddFile("文件.txt");
  Open(folder.path());
  // Called for the reading alone. Before it the model has no rows, and data() of an invalid index
  // would be an empty value.
  list.names();
  EXPECT_EQ(list.model()->index(0, 0).data().toString(), QStringLiteral("文件.txt"));
}

// One row of the sorting table: the files in the order they are created, then the order in which
// the list must give them.
struct OrderCase {
  const char* label;
  Names on_disk;
  Names shown;
};

// GoogleTest finds this overload through the argument's namespace and prints the label in place of
// a dump of the struct's bytes.
void PrintTo(const OrderCase& row, std::ostream* out) {
  *out << row.label;
}

class FileListOrderTest : public FileListTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(FileListOrderTest, SortsForDisplay) {
  for (const std::string& name : GetParam().on_disk) folder.AddFile(name);
  Open(folder.path());
  EXPECT_EQ(ToVector(list.names()), GetParam().shown);
}

// By bytes the last row would come out as Beta, Zeta, alpha, since capitals (0x42, 0x5A) precede
// small letters (0x61). Bytes decide only between names equal but for case: A.txt (0x41) goes
// before a.txt (0x61), and both still precede B.txt.
INSTANTIATE_TEST_SUITE_P(
    Orders, FileListOrderTest,
    ::testing::ValuesIn(std::vector<OrderCase>{
        {"case_ignored", {"b.txt", "C.txt", "A.txt"}, {"A.txt", "b.txt", "C.txt"}},
        {"ties_by_bytes", {"a.txt", "A.txt", "B.txt"}, {"A.txt", "a.txt", "B.txt"}},
        {"collation_not_bytes", {"Zeta", "alpha", "Beta"}, {"alpha", "Beta", "Zeta"}},
    }),
    RowName());

TEST_F(FileListTest, FolderGivenBeforeFirstReadingIsOnlyStored) {
  folder.AddFile("a.txt");
  // Attached before the path is given, so a signal raised by merely storing the path would be
  // counted.
  QSignalSpy changed(&list, &FileListBox::changed);
  Open(folder.path());
  EXPECT_EQ(list.folder(), nullptr);
  EXPECT_EQ(changed.count(), 0);
  // Asking the model for its row count must not set off the reading, unlike asking the list for
  // its names.
  EXPECT_EQ(list.model()->rowCount(), 0);
}

TEST_F(FileListTest, FirstRequestForNamesReadsOnce) {
  folder.AddFile("a.txt");
  Open(folder.path());
  QSignalSpy changed(&list, &FileListBox::changed);
  EXPECT_EQ(ToVector(list.names()), (Names{"a.txt"}));
  EXPECT_EQ(changed.count(), 1);
  // Added after the reading, so the list must not know it: a second names() answers from the
  // stored reading and raises nothing.
  folder.AddFile("b.txt");
  EXPECT_EQ(ToVector(list.names()), (Names{"a.txt"}));
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(FileListTest, FirstShowReadsOnce) {
  folder.AddFile("a.txt");
  Open(folder.path());
  QSignalSpy changed(&list, &FileListBox::changed);
  Show();
  EXPECT_NE(list.folder(), nullptr);
  EXPECT_EQ(changed.count(), 1);
  // Only the first show reads. Hiding and showing again must leave the count at 1, as must the
  // request for names that follows.
  list.hide();
  list.show();
  EXPECT_EQ(ToVector(list.names()), (Names{"a.txt"}));
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(FileListTest, NewFolderAfterFirstReadingIsRead) {
  TempFolder other;
  other.AddFile("x.txt");
  Open(folder.path());
  list.names();
  QSignalSpy changed(&list, &FileListBox::changed);
  // Once a reading has been made, a new path is read inside this call: the change is counted
  // before anyone asks for names.
  list.setDirectory(other.path());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(ToVector(list.names()), (Names{"x.txt"}));
  // The path the list already has is no new folder, so there is neither a reading nor a signal.
  list.setDirectory(other.path());
  EXPECT_EQ(changed.count(), 1);
}

// Linux paths are case-sensitive: /x/A is another folder than /x/a.
TEST_F(FileListTest, FolderDifferingOnlyInCaseIsAnotherFolder) {
  const std::string lower = folder.AddFolder("a");
  const std::string upper = folder.AddFolder("A");
  folder.AddFile("a/lower.txt");
  folder.AddFile("A/upper.txt");
  Open(lower);
  EXPECT_EQ(ToVector(list.names()), (Names{"lower.txt"}));
  list.setDirectory(upper);
  EXPECT_EQ(ToVector(list.names()), (Names{"upper.txt"}));
}

TEST_F(FileListTest, RereadPicksUpChangesAndRaisesChange) {
  folder.AddFile("a.txt");
  Open(folder.path());
  list.names();
  // Attached after the first reading, so the single change counted below is the reread's.
  QSignalSpy changed(&list, &FileListBox::changed);
  folder.AddFile("b.txt");
  list.reread();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(ToVector(list.names()), (Names{"a.txt", "b.txt"}));
}

TEST_F(FileListTest, FolderThatCannotBeReadGivesEmptyListAndStillRaisesChange) {
  folder.AddFile("a.txt");
  Open(folder.path());
  // Makes sure there is a name to lose; otherwise the empty list below would prove nothing about
  // the failed reading.
  EXPECT_EQ(list.names().size(), 1u);
  QSignalSpy changed(&list, &FileListBox::changed);
  list.setDirectory(folder / "missing");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(list.names().empty());
  EXPECT_EQ(list.model()->rowCount(), 0);
}

TEST_F(FileListTest, NothingSelectedAfterReading) {
  folder.AddFile("a.txt");
  folder.AddFile("b.txt");
  Open(folder.path());
  Show();
  ClickRow(1);
  // A selection must exist before the reread, or its absence afterwards would say nothing.
  ASSERT_EQ(list.selectedName(), "b.txt");
  list.reread();
  EXPECT_EQ(list.selectedName(), std::nullopt);
  // Qt keeps the current index apart from the selection, so both have to be checked. A current row
  // left behind would make the next Down key start from there.
  EXPECT_FALSE(list.currentIndex().isValid());
}

// Qt makes the first row current when a view takes the focus from the
// keyboard; the list must neither take that for a click nor let the next
// Down key skip the first name.
TEST_F(FileListTest, TakingTheFocusSelectsNothing) {
  folder.AddFile("a.txt");
  folder.AddFile("b.txt");
  Open(folder.path());
  Show();
  QSignalSpy clicked(&list, &FileListBox::nameClicked);
  // Sent straight to the list with the Tab reason, so the test does not depend on the window
  // system giving the window the focus.
  QFocusEvent focus_in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(&list, &focus_in);
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(list.selectedName(), std::nullopt);
  // With no current row, Down lands on row 0. Had the focus made row 0 current, the same key would
  // have gone on to b.txt.
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.selectedName(), "a.txt");
}

// Records the order of the list's two signals.
struct SignalLog {
  // The connections belong to the list and hold a pointer to this log. The log must therefore stay
  // where it was built, not be copied or moved, and the list must raise neither signal once the
  // log is gone.
  explicit SignalLog(FileListBox& list) {
    QObject::connect(&list, &FileListBox::nameClicked, &list,
                     [this] { events.push_back("clicked"); });
    QObject::connect(&list, &FileListBox::changed, &list, [this] { events.push_back("changed"); });
  }
  std::vector<std::string> events;
};

TEST_F(FileListTest, ClickOnAnotherNameRaisesClickThenChange) {
  folder.AddFile("a.txt");
  folder.AddFile("b.txt");
  folder.AddFile("c.txt");
  Open(folder.path());
  Show();
  SignalLog log(list);
  ClickRow(1);
  EXPECT_EQ(log.events, (std::vector<std::string>{"clicked", "changed"}));
  ClickRow(1);  // the name already selected
  EXPECT_EQ(log.events.size(), 2u);
  ClickRow(2);
  EXPECT_EQ(log.events, (std::vector<std::string>{"clicked", "changed", "clicked", "changed"}));
  EXPECT_EQ(list.selectedName(), "c.txt");
}

// The window re-reads the list on each click; the reading's change must be
// the only one.
TEST_F(FileListTest, ClickHandlerThatRereadsGetsOneChange) {
  folder.AddFile("a.txt");
  folder.AddFile("b.txt");
  Open(folder.path());
  Show();
  SignalLog log(list);
  // Qt calls slots in the order they were connected, so the log writes "clicked" before this
  // reread raises its "changed". Connected ahead of the log, the reread would turn the two entries
  // around.
  QObject::connect(&list, &FileListBox::nameClicked, &list, &FileListBox::reread);
  ClickRow(1);
  EXPECT_EQ(log.events, (std::vector<std::string>{"clicked", "changed"}));
  EXPECT_EQ(list.selectedName(), std::nullopt);
  // The reread cleared the selection, so the same row counts as a new click and adds another pair:
  // 2 + 2 = 4 entries.
  ClickRow(1);
  EXPECT_EQ(log.events.size(), 4u);
}

TEST_F(FileListTest, ArrowKeysCountAsClicks) {
  folder.AddFile("a.txt");
  folder.AddFile("b.txt");
  Open(folder.path());
  Show();
  QSignalSpy clicked(&list, &FileListBox::nameClicked);
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.selectedName(), "a.txt");
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.selectedName(), "b.txt");
  EXPECT_EQ(clicked.count(), 2);
  QTest::keyClick(&list, Qt::Key_Down);  // already on the last name
  EXPECT_EQ(clicked.count(), 2);
}

// Type-ahead against a clock the test moves.
struct Key {
  char32_t typed;  // '\b' for Backspace
  std::int64_t at_ms;
};

// One row of the type-ahead table: the keys with their times, the name selected at the end
// (nullopt for none) and the clicks raised over the whole sequence. A row that leaves out the
// names gets the default four.
struct TypeAheadCase {
  const char* label;
  std::vector<Key> keys;
  std::optional<std::string> selected;
  int clicks;
  // The folder's files; their display order must not hang on the locale.
  std::vector<std::string> names = {"apple", "Banana", "berry", "cherry"};
};

void PrintTo(const TypeAheadCase& row, std::ostream* out) {
  *out << row.label;
}

class TypeAheadTest : public FileListTest, public ::testing::WithParamInterface<TypeAheadCase> {
 protected:
  // Reads the folder before the test body starts, so the names are there for the first key. The
  // clock reads now_ms of this fixture, which Type moves.
  void SetUp() override {
    for (const std::string& name : GetParam().names) folder.AddFile(name);
    Open(folder.path());
    list.setClock([this] { return now_ms; });
    list.names();
  }

  void Type(const Key& key) {
    // The clock must move before the key is sent, because the list handles the key inside the call
    // below.
    now_ms = key.at_ms;
    if (key.typed == '\b') {
      QTest::keyClick(&list, Qt::Key_Backspace);
    } else if (key.typed > 0x7F) {
      // No key of its own, as an input method delivers it.
      QTest::sendKeyEvent(QTest::Click, &list, Qt::Key_unknown, QString::fromUcs4(&key.typed, 1),
                          Qt::NoModifier);
    } else {
      QTest::keyClicks(&list, QString(QChar(key.typed)));
    }
  }

  std::int64_t now_ms = 0;
};

TEST_P(TypeAheadTest, SelectsFirstNameBeginningWithSearchText) {
  QSignalSpy clicked(&list, &FileListBox::nameClicked);
  for (const Key& key : GetParam().keys) Type(key);
  EXPECT_EQ(list.selectedName(), GetParam().selected);
  EXPECT_EQ(clicked.count(), GetParam().clicks);
}

// At 1499 the "e" comes 499 ms after "b" and makes "be", so berry; at 1500 the "c" comes 500 ms
// after and starts anew, so cherry. A click is counted only when the selection moves: "b", "be",
// "b", "ba" select Banana, berry, Banana, Banana, which is 3 clicks for 4 keys. A Backspace that
// leaves no text goes to the first name, apple.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypeAheadTest,
    ::testing::ValuesIn(std::vector<TypeAheadCase>{
        {"first_letter_case_ignored", {{'b', 1000}}, "Banana", 1},
        {"capital_finds_small", {{'C', 1000}}, "cherry", 1},
        {"second_key_within_pause_extends", {{'b', 1000}, {'e', 1499}}, "berry", 2},
        {"key_after_pause_starts_afresh", {{'b', 1000}, {'c', 1500}}, "cherry", 2},
        {"no_match_keeps_selection_and_is_no_click", {{'b', 1000}, {'x', 1100}}, "Banana", 1},
        {"no_match_selects_nothing", {{'x', 1000}}, std::nullopt, 0},
        {"backspace_to_empty_selects_first", {{'b', 1000}, {'\b', 1100}}, "apple", 2},
        {"backspace_removes_last_character",
         {{'b', 1000}, {'e', 1100}, {'\b', 1200}, {'a', 1300}},
         "Banana",
         3},
        {"backspace_after_pause_selects_first",
         {{'c', 1000}, {'h', 1100}, {'\b', 1600}},
         "apple",
         2},
        {"backspace_on_empty_selects_first", {{'\b', 1000}}, "apple", 1},
        // "文件" comes first in any collation, being the start of "文件甲".
        {"chinese_first_character", {{U'文', 1000}}, "文件", 1, {"文件甲", "文件"}},
        {"chinese_later_characters_extend",
         {{U'文', 1000}, {U'件', 1100}, {U'甲', 1200}},
         "文件甲",
         2,
         {"文件甲", "文件"}},
    }),
    RowName());

// A reading brings its own names to type-ahead, not those of the one before.
TEST_F(FileListTest, TypeAheadFindsNamesOfTheLatestReading) {
  folder.AddFile("apple");
  Open(folder.path());
  // The list's clock holds a reference to this local, so no key may reach the list after the test
  // body ends.
  std::int64_t now_ms = 1000;
  list.setClock([&now_ms] { return now_ms; });
  list.names();
  QTest::keyClicks(&list, "d");
  ASSERT_EQ(list.selectedName(), std::nullopt);

  folder.AddFile("date");
  list.reread();
  // Moves the clock 1000 ms on, beyond the pause. Without that the second key would extend the
  // search to "dd", which matches neither name.
  now_ms = 2000;
  QTest::keyClicks(&list, "d");
  EXPECT_EQ(list.selectedName(), "date");
}

TEST_F(FileListTest, TypeAheadOffSelectsNothing) {
  folder.AddFile("apple");
  Open(folder.path());
  list.names();
  list.setAutoComplete(false);
  QSignalSpy clicked(&list, &FileListBox::nameClicked);
  QTest::keyClicks(&list, "a");
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(list.selectedName(), std::nullopt);
}

struct GlyphCase {
  const char* label;
  const char* file;
  bool executable;
};

void PrintTo(const GlyphCase& row, std::ostream* out) {
  *out << row.label;
}

class FileGlyphTest : public FileListTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(FileGlyphTest, ShowsPictureOfItsKind) {
  folder.AddFile(GetParam().file);
  Open(folder.path());
  list.names();
  const QModelIndex row = list.model()->index(0, 0);
  const QIcon expected = GetParam().executable ? ExecutableFileIcon() : PlainFileIcon();
  // QIcon has no operator==. Copies of one icon share their cache key, so this holds as long as
  // the icon functions hand out the same icon on each call.
  EXPECT_EQ(row.data(Qt::DecorationRole).value<QIcon>().cacheKey(), expected.cacheKey());
  list.setShowGlyphs(false);
  EXPECT_FALSE(row.data(Qt::DecorationRole).isValid());
}

// Only the last extension counts, compared whole and without regard to case: setup.exe.txt ends in
// .txt, a.exes is longer than .exe, and a file named exe has no extension at all.
INSTANTIATE_TEST_SUITE_P(Names, FileGlyphTest,
                         ::testing::ValuesIn(std::vector<GlyphCase>{
                             {"exe", "setup.exe", true},
                             {"com_upper", "RUN.COM", true},
                             {"bat_mixed", "make.Bat", true},
                             {"pif", "old.pif", true},
                             {"text", "notes.txt", false},
                             {"exe_inside", "setup.exe.txt", false},
                             {"no_dot", "exe", false},
                             {"longer_extension", "a.exes", false},
                         }),
                         RowName());

}  // namespace
}  // namespace kestrova::widgets
