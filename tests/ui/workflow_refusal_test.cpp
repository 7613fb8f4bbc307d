// Runs the main window refuses before any rename: name conflicts, refused
// identifiers, a folder replaced since the listing, number boxes that hold
// no integer. Nothing on disk changes and the window keeps its state.

#include "workflow_fixture.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using kestrova::testing::PrintTo;  // rows print as their names

struct StopRow {
  std::string name;
  std::vector<std::string> files{};
  std::vector<std::string> folders{};
  QString typed = "txt";
  QString identifier = "A-";
  QString width = "3";
  QString message;
  std::pair<int, int> bar{};
  std::vector<std::string> chosen{};  // in list order
  // The control to change next, which gets the focus with its whole text
  // selected: the identifier box, or the width's (its check box while closed).
  const char* focus = "Edit3";
  bool width_box_open = false;
};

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
    // The widest width gives names no file system takes: refused before any
    // rename, rather than each tried and failed.
    {.name = "width_255_names_too_long",
     .files = {"a.txt", "b.txt"},
     .identifier = "aaa-",
     .width = "255",
     .message = QString::fromUtf8(engine::kNameTooLongRefusedMessage.data(),
                                  engine::kNameTooLongRefusedMessage.size()),
     .bar = {4, 4},
     .chosen = {"a.txt", "b.txt"}},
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
    // Numbers that outgrow the width would give two files one name.
    {.name = "zero_width_gives_one_name",
     .files = {"a.txt", "b.txt"},
     .width = "0",
     .message = kRepeatedNamesText,
     .bar = {4, 4},
     .chosen = {"a.txt", "b.txt"},
     .focus = "CheckBox1"},
    {.name = "eleven_files_at_width_one",
     .files = {"a0.txt", "a1.txt", "a2.txt", "a3.txt", "a4.txt", "a5.txt", "a6.txt", "a7.txt",
               "a8.txt", "a9.txt", "b.txt"},
     .width = "1",
     .message = kRepeatedNamesText,
     .bar = {22, 22},
     .chosen = {"a0.txt", "a1.txt", "a2.txt", "a3.txt", "a4.txt", "a5.txt", "a6.txt", "a7.txt",
                "a8.txt", "a9.txt", "b.txt"},
     .focus = "Edit4",
     .width_box_open = true},
#ifdef _WIN32
    // Names Windows refuses fail no longer file by file, in the system's English.
    {.name = "identifier_with_a_question_mark",
     .files = {"a.txt"},
     .identifier = "a?b",
     .message = kSlashRefusedText,
     .bar = {2, 2},
     .chosen = {"a.txt"}},
    {.name = "device_name",
     .files = {"a.txt", "b.txt"},
     .identifier = "CON.",
     .message = kDeviceNameRefusedText,
     .bar = {0, 4},
     .chosen = {"a.txt", "b.txt"}},
    {.name = "device_name_at_the_second_file",
     .files = {"a.txt", "b.txt"},
     .identifier = "com",
     .width = "1",
     .message = kDeviceNameRefusedText,
     .bar = {1, 4},
     .chosen = {"a.txt", "b.txt"}},
#endif
};

class StoppedRunTest : public WorkflowTest, public ::testing::WithParamInterface<StopRow> {};

TEST_P(StoppedRunTest, ShowsTheErrorRenamesNothingAndKeepsTheWindow) {
  const StopRow& row = GetParam();
  for (const auto& folder : row.folders) AddFolder(folder);
  for (const auto& file : row.files) AddFile(file);
  const Tree before = Disk();
  ASSERT_NO_FATAL_FAILURE(Open());
  Type("Edit3", row.identifier);
  if (row.width_box_open) window_->findChild<QAbstractButton*>("CheckBox1")->click();
  ChooseWithWidth(row.width, row.typed);
  const QString label = Label3();
  ASSERT_TRUE(Button("TestButton")->isEnabled());
  StartRun(Start::Click);

  ASSERT_NO_FATAL_FAILURE(ExpectOneErrorDialog("Error", row.message));
  EXPECT_EQ(Focus(), row.focus);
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
    const std::string number = std::to_string(i);
    expected["Z-" + std::string(3 - number.size(), '0') + number + ".txt"] =
        ContentOf(row.chosen[i]);
  }
  EXPECT_EQ(Disk(), expected);
  EXPECT_EQ(shown_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Workflow, StoppedRunTest, ::testing::ValuesIn(kStops), RowName());

// The listed folder moved away and a link to another (on Windows another
// folder) put in its place: the
// run is refused, neither folder changes, and the window keeps its state.
TEST_F(WorkflowTest, FolderSwappedSinceTheListingIsRefusedAndKeepsTheWindow) {
  AddFolder("work");
  AddFolder("other");
  for (const char* name : {"work/a.txt", "work/b.txt", "other/a.txt", "other/b.txt"}) AddFile(name);
  ASSERT_NO_FATAL_FAILURE(Open());
  Tree1()->setDirectory(folder_ / "work");
  Type("Edit2", "txt");
  ASSERT_TRUE(Button("TestButton")->isEnabled());
  const QString label = Label3();
  const fs::path work = TempFolder::Fs(folder_ / "work");
  fs::rename(work, TempFolder::Fs(folder_ / "work-moved"));
#ifdef _WIN32
  // Windows users make no links: the other folder is moved in its place.
  fs::rename(TempFolder::Fs(folder_ / "other"), work);
#else
  fs::create_directory_symlink("other", work);
#endif
  const Tree before = Disk();

  StartRun(Start::Click);

  ASSERT_NO_FATAL_FAILURE(ExpectOneErrorDialog("Error", kFolderChangedText));
  EXPECT_EQ(Focus(), "Edit3");
  EXPECT_EQ(Disk(), before);
  EXPECT_EQ(Disk().at("work-moved/a.txt"), ContentOf("work/a.txt"));
  EXPECT_EQ(Box("Edit2")->text(), "txt");
  EXPECT_EQ(Label3(), label);
  EXPECT_TRUE(Button("TestButton")->isEnabled());
}

// ---------------------------------------------------------------------------
// Number boxes that do not hold an integer

struct ConversionRow {
  std::string name;
  QString width;
  QString start;
  QString shown_text;  // the box text the message quotes
  // The box whose text failed gets the focus, its text selected; its check
  // box while the box is closed.
  const char* focus;
  bool boxes_open = false;
};

const ConversionRow kConversions[] = {
    {"width_letters", "abc", "0", "abc", "CheckBox1"},
    {"start_letters", "3", "abc", "abc", "CheckBox2"},
    {"width_trailing_space", "3 ", "0", "3 ", "Edit4", true},
    {"start_empty", "3", "", "", "Edit5", true},
    {"start_above_32_bits", "3", "2147483648", "2147483648", "CheckBox2"},
    {"width_read_before_start", "w", "s", "w", "Edit4", true},
    // Both fail alike: the width is named, as it is read first.
    {"same_text_in_both_boxes", "w", "w", "w", "Edit4", true},
};

class ConversionErrorTest : public WorkflowTest,
                            public ::testing::WithParamInterface<ConversionRow> {};

TEST_P(ConversionErrorTest, ReachesTheErrorDisplayAndRenamesNothing) {
  const ConversionRow& row = GetParam();
  for (const char* name : {"a.txt", "b.txt"}) AddFile(name);
  const Tree before = Disk();
  ASSERT_NO_FATAL_FAILURE(Open());
  if (row.boxes_open) {
    window_->findChild<QAbstractButton*>("CheckBox1")->click();
    window_->findChild<QAbstractButton*>("CheckBox2")->click();
  }
  Box("Edit4")->setText(row.width);
  Box("Edit5")->setText(row.start);
  Type("Edit2", "txt");
  StartRun(Start::Click);

  ASSERT_NO_FATAL_FAILURE(ExpectOneErrorDialog(
      "Kestrova", QStringLiteral("'%1' is not a valid integer value.").arg(row.shown_text)));
  EXPECT_EQ(Focus(), row.focus);
  if (auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    EXPECT_EQ(box->selectedText(), box->text()) << "typing must replace the old text";
  }
  EXPECT_EQ(Disk(), before);
  EXPECT_EQ(Bar(), std::make_pair(4, 4)) << "the bar stays full";
  EXPECT_EQ(Box("Edit2")->text(), "txt");
  EXPECT_EQ(Label3(), CountLabel("txt", 2));
  EXPECT_TRUE(Button("TestButton")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Workflow, ConversionErrorTest, ::testing::ValuesIn(kConversions),
                         RowName());

#ifdef _WIN32
// Windows strips a trailing space from a plain path, so a run on "a.txt "
// renamed a.txt, which nobody chose. Such a new name is refused now, and the
// look-alike beside it is renamed as itself. The refusal once sent the user
// to the identifier, which cannot help: it names the extension and goes there.
TEST_F(WorkflowTest, ANameEndingInASpaceIsRefusedAndItsLookAlikeRenamedExactly) {
  AddFile("a.txt", "A");
  AddFile("a.txt ", "B");
  const Tree before = Disk();
  ASSERT_NO_FATAL_FAILURE(Open());
  Type("Edit2", "txt ");
  ASSERT_TRUE(Button("TestButton")->isEnabled());
  StartRun(Start::Click);

  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, kTrailingRefusedText);
  EXPECT_EQ(Focus(), "Edit2");
  auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->selectedText(), box->text());
  EXPECT_EQ(Disk(), before);

  Type("Edit2", "txt");
  StartRun(Start::Click);
  EXPECT_EQ(Disk(), (Tree{{"aaa-000.txt", "A"}, {"a.txt ", "B"}}));
}
#endif

}  // namespace
}  // namespace kestrova::testing
