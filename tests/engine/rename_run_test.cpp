/*
 * Checks a whole rename run: the request's texts are parsed, refusals are decided, a check pass
 * looks for conflicts, and only then are files renamed one by one through a FolderRenamer. A
 * fixture holds the folder, the request and the progress bar, and the main cases run both on a
 * folder in memory and on a real one. Further tables use either the folder in memory, where
 * failures can be scripted, or a renamer that merely records its calls. Most tests compare the
 * folder's files before and after, since a refused run must change nothing, and many read the
 * bar's position to tell how far the run came.
 */
#include "engine/rename_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "engine/integer_text.h"
#include "platform/renamer.h"
#include "support/row_name.h"
#include "support/temp_folder.h"

namespace kestrova::engine {
namespace {

using kestrova::testing::RowName;

namespace fs = std::filesystem;
using kestrova::testing::TempFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Files = std::map<std::string, std::string>;  // name below the folder -> content

// The longest name the renamer in memory accepts, in bytes. The run has a length check of its own
// that comes first.
constexpr std::size_t kNameMax = 255;

// The dialog texts the user reads, written out here rather than taken from
// the engine, so that a wrong text there fails these tests.
constexpr std::string_view kShownConflict = "有重名错误 ! 不能更名 ! 请更改文件名标识符 ！";
constexpr std::string_view kShownIdentifierRefused =
    "文件名标识符中不能含有 “/” 或空字符 ! 不能更名 ! 请更改文件名标识符 ！";
constexpr std::string_view kShownHiddenNameRefused =
    "新文件名不能以 “.” 开头 ! 不能更名 ! 请更改文件名标识符 ！";
constexpr std::string_view kShownFolderChanged =
    "文件夹已被移动或替换 ! 不能更名 ! 请刷新文件列表 ！";
constexpr std::string_view kShownWidthRefused = "序号宽度不能大于 255 !";

// A folder the run renames in, with what the cases do to it.
class TestFolder {
 public:
  // Fixtures own their folder through a pointer to this base, so deleting it has to reach the
  // derived class.
  virtual ~TestFolder() = default;
  virtual void AddFile(const std::string& name, const std::string& content) = 0;
  virtual void AddFolder(const std::string& name) = 0;
  virtual Files files() const = 0;
  virtual FolderRenamer& renamer() = 0;
  // After the listing, the folder is moved away and an empty one takes its path.
  virtual void MoveAway() = 0;
};

// A folder held in memory behind a renamer that never replaces, as the
// system's does, and that can be told to fail for a given file or to have
// been moved since it was listed.
class FakeFolder final : public TestFolder {
 public:
  void AddFile(const std::string& name, const std::string& content) override {
    files_[name] = content;
  }
  void AddFolder(const std::string&) override {}
  Files files() const override { return files_; }
  FolderRenamer& renamer() override { return renamer_; }
  // The result is kept under the old name and handed back each time a rename of that file is
  // tried. The file itself stays as it was.
  void FailRenameOf(const std::string& name, FileResult result) {
    renamer_.scripted[name] = std::move(result);
  }
  // Only the answer to IsStillAtItsPath changes. The files stay in the map, so files() still shows
  // what the listed folder holds.
  void MoveAway() override { renamer_.moved = true; }

 private:
  class FakeRenamer : public FolderRenamer {
   public:
    explicit FakeRenamer(Files& files) : files_(files) {}
    bool IsStillAtItsPath() override { return !moved; }
    // Answers as a no-replace rename would. Scripted failures come first, then the length of the
    // new name, then a missing source, and last a name already taken. A file renamed to its own
    // name counts as taken too, because that name is in the map.
    FileResult Rename(const std::string& old_name, const std::string& new_name) override {
      EXPECT_EQ(old_name.find('/'), std::string::npos) << old_name;
      EXPECT_EQ(new_name.find('/'), std::string::npos) << new_name;
      if (auto it = scripted.find(old_name); it != scripted.end()) return it->second;
      if (new_name.size() > kNameMax) return {FileError::NameTooLong, {}};
      const auto old_file = files_.find(old_name);
      if (old_file == files_.end()) return {FileError::NotFound, {}};
      if (files_.contains(new_name)) return {FileError::TargetExists, {}};
      // Inserting into a map leaves its other iterators valid, so old_file can still be read while
      // the new entry is made. The old entry goes only after its content has been copied.
      files_[new_name] = old_file->second;
      files_.erase(old_name);
      return {};
    }
    std::map<std::string, FileResult> scripted;
    bool moved = false;

   private:
    Files& files_;
  };

  Files files_;
  // The renamer works on files_ itself through a reference, so each rename shows in files() at
  // once.
  FakeRenamer renamer_{files_};
};

// A real temporary folder renamed through the system's no-replace rename.
class DiskFolder final : public TestFolder {
 public:
  // The listed folder is a subfolder, so that the one moved away stays
  // inside the temporary folder too.
  DiskFolder() : root_(temp_.AddFolder("listed")), listed_(root_) {}

  void AddFile(const std::string& name, const std::string& content) override {
    temp_.AddFile("listed/" + name, content);
  }
  void AddFolder(const std::string& name) override { temp_.AddFolder("listed/" + name); }
  // The files of the folder that was listed, wherever it is now.
  Files files() const override {
    Files files;
    // The walk goes into subfolders, so a file that a run wrongly moved into one appears as
    // "sub/name" rather than just missing.
    for (const auto& entry : fs::recursive_directory_iterator(listed_)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // Keys are paths below the listed folder, which makes the result comparable with the map of
      // the folder in memory.
      files[fs::relative(entry.path(), listed_).string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }
  // The folder is opened, as the file list opens it, at the first run.
  FolderRenamer& renamer() override {
    // The renamer is made once and kept. A second run in the same test therefore works on the
    // folder that was opened first, whatever stands at its path by then.
    if (!renamer_) renamer_ = platform::MakeNoReplaceRenamer(platform::ListedFolder::Open(root_));
    return *renamer_;
  }
  void MoveAway() override {
    // Called to have the folder opened before it moves. Otherwise the first run would open the
    // empty folder made below, and nothing would seem to have moved.
    renamer();
    // From here on files() reads the moved folder, while root_ still names the old path, where an
    // empty folder takes its place.
    listed_ = root_.string() + "-moved";
    fs::rename(root_, listed_);
    fs::create_directory(root_);
  }

 private:
  // The order of the members matters: root_ is made inside temp_, and listed_ starts as a copy of
  // root_. Members are destroyed from the last to the first, so the renamer is gone before the
  // temporary folder.
  TempFolder temp_;
  fs::path root_;
  fs::path listed_;
  std::unique_ptr<FolderRenamer> renamer_;
};

// Rules as Linux gives them: its separator and NUL.
constexpr NameRules kSlashAndNul{.refused_in_identifier = {"/\0", 2},
                                 .identifier_message = kShownIdentifierRefused};

// The boxes as a fresh window holds them, with an identifier typed.
RunRequest TypedRequest() {
  return {
      .extension = "txt", .identifier = "A-", .width = "3", .start = "0", .rules = kSlashAndNul};
}

// The boxes, the bar and a run, over a folder made for the case.
template <typename Base>
class RunFixture : public Base {
 protected:
  explicit RunFixture(std::unique_ptr<TestFolder> made) : made_(std::move(made)) {}

  // The request and the bar belong to the fixture and carry over from one run to the next. The bar
  // needs no reset in between, because each run sets it up anew.
  RunOutcome Run(const std::vector<std::string>& selected) {
    return RunRename(selected, request, progress, folder.renamer());
  }
  // "a" for a.txt: each file holds its own first name, so moves are traceable.
  void AddFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) folder.AddFile(name, "content of " + name);
  }
  std::string ContentOf(const std::string& name) { return "content of " + name; }

 private:
  // Has to stand before folder, which is bound to *made_ when the fixture is built. With the two
  // swapped, the reference would be taken from a pointer not yet set.
  std::unique_ptr<TestFolder> made_;

 protected:
  TestFolder& folder = *made_;
  RunRequest request = TypedRequest();
  ProgressRule progress;
};

struct FolderKind {
  const char* name;
  // A plain function pointer, which a lambda without captures converts to. Each test calls it for
  // a new folder, so no files are left over from another case.
  std::unique_ptr<TestFolder> (*make)();
};
void PrintTo(const FolderKind& kind, std::ostream* out) {
  *out << kind.name;
}

// Every case runs on the folder in memory and on a real one.
class RenameRunTest : public RunFixture<::testing::TestWithParam<FolderKind>> {
 protected:
  // GetParam is static in the test base class, so it can be called here before that base has been
  // constructed.
  RenameRunTest() : RunFixture(GetParam().make()) {}
};

// Running the same cases on both folders also keeps the one in memory honest: if it answered
// differently from the system's rename, a case would pass on one and fail on the other.
INSTANTIATE_TEST_SUITE_P(
    Folders, RenameRunTest,
    ::testing::Values(
        FolderKind{"InMemory", [] { return std::unique_ptr<TestFolder>(new FakeFolder); }},
        FolderKind{"OnDisk", [] { return std::unique_ptr<TestFolder>(new DiskFolder); }}),
    RowName());

TEST_P(RenameRunTest, RenamesInListOrder) {
  this->AddFiles({"c.txt", "a.txt", "b.txt"});
  // The files were added in another order, so the numbers can only come from the order of this
  // list.
  const RunOutcome outcome = this->Run({"a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(outcome.status, RunStatus::Done);
  EXPECT_THAT(outcome.failures, IsEmpty());
  EXPECT_EQ(outcome.message, "");
  EXPECT_EQ(this->folder.files(), (Files{{"A-000.txt", this->ContentOf("a.txt")},
                                         {"A-001.txt", this->ContentOf("b.txt")},
                                         {"A-002.txt", this->ContentOf("c.txt")}}));
  // Three files make six steps. The first one takes the full bar to 0, and the other five leave it
  // at 5.
  EXPECT_EQ(this->progress.position(), 5);
  EXPECT_EQ(this->progress.maximum(), 6);
}

TEST_P(RenameRunTest, RepeatedRunIsAConflictAndChangesNothing) {
  this->AddFiles({"c.txt", "a.txt", "b.txt"});
  ASSERT_EQ(this->Run({"a.txt", "b.txt", "c.txt"}).status, RunStatus::Done);
  const Files renamed = this->folder.files();

  // Each chosen file already bears the name its own index would give it, which is what counts as a
  // conflict. It is found at index 0, after a single step of the check pass, so the bar stands at
  // 0.
  const RunOutcome outcome = this->Run({"A-000.txt", "A-001.txt", "A-002.txt"});
  EXPECT_EQ(outcome.status, RunStatus::Conflict);
  EXPECT_EQ(outcome.conflict_index, 0U);
  EXPECT_EQ(outcome.message, kShownConflict);
  EXPECT_EQ(this->folder.files(), renamed);
  EXPECT_EQ(this->progress.position(), 0);
}

TEST_P(RenameRunTest, ConflictAtTheLastIndexRenamesNothing) {
  this->AddFiles({"a.txt", "b.txt", "A-002.txt"});
  const Files before = this->folder.files();
  // The first two files could be renamed, and only the third clashes with its own new name. That
  // a.txt and b.txt keep their names shows that the check pass covers the whole list before the
  // first rename.
  const RunOutcome outcome = this->Run({"a.txt", "b.txt", "A-002.txt"});
  EXPECT_EQ(outcome.status, RunStatus::Conflict);
  EXPECT_EQ(outcome.conflict_index, 2U);
  EXPECT_EQ(this->folder.files(), before);
  EXPECT_EQ(this->progress.position(), 2);
}

TEST_P(RenameRunTest, ConflictIgnoresLetterCase) {
  this->AddFiles({"A-000.TXT"});
  // The new name would be A-000.txt, which differs from the old one in the case of its extension
  // only. A disk that tells letter case apart would allow that rename, but the run still refuses
  // it.
  const RunOutcome outcome = this->Run({"A-000.TXT"});
  EXPECT_EQ(outcome.status, RunStatus::Conflict);
  EXPECT_EQ(this->folder.files(), (Files{{"A-000.TXT", this->ContentOf("A-000.TXT")}}));
}

// Behind the number the identifier stands after the digits: found there too.
TEST_P(RenameRunTest, ConflictWithTheIdentifierBehindTheNumber) {
  this->AddFiles({"a.txt", "001a-.TXT"});
  this->request.in_front = false;
  const Files before = this->folder.files();
  const RunOutcome outcome = this->Run({"a.txt", "001a-.TXT"});
  EXPECT_EQ(outcome.status, RunStatus::Conflict);
  EXPECT_EQ(outcome.conflict_index, 1U);
  EXPECT_EQ(this->folder.files(), before);
}

TEST_P(RenameRunTest, TakenNameFailsAndIsReportedWhileTheRunGoesOn) {
  this->AddFiles({"a.txt", "aaa-000.txt"});
  this->request.identifier = "aaa-";
  // The name a.txt should get belongs to another chosen file, at another index, so this is no
  // conflict and the run starts. a.txt fails because its target exists, and then aaa-000.txt moves
  // on to aaa-001.txt. The name it frees is not tried again for a.txt.
  const RunOutcome outcome = this->Run({"a.txt", "aaa-000.txt"});
  EXPECT_EQ(outcome.status, RunStatus::Done);
  ASSERT_EQ(outcome.failures.size(), 1U);
  EXPECT_EQ(outcome.failures[0].old_name, "a.txt");
  EXPECT_EQ(outcome.failures[0].new_name, "aaa-000.txt");
  EXPECT_EQ(outcome.failures[0].result.error, FileError::TargetExists);
  EXPECT_EQ(outcome.message, "有 1 个文件未能更名 !\na.txt → aaa-000.txt：目标文件已存在");
  EXPECT_EQ(this->folder.files(), (Files{{"a.txt", this->ContentOf("a.txt")},
                                         {"aaa-001.txt", this->ContentOf("aaa-000.txt")}}));
  // The failed file takes its step as well: four steps from a full bar of 4 end at 3.
  EXPECT_EQ(this->progress.position(), 3);
}

TEST_P(RenameRunTest, ExtensionIsUsedAsTyped) {
  this->AddFiles({"a.txt"});
  this->request.extension = "TXT";
  EXPECT_EQ(this->Run({"a.txt"}).status, RunStatus::Done);
  EXPECT_EQ(this->folder.files(), (Files{{"A-000.TXT", this->ContentOf("a.txt")}}));
}

TEST_P(RenameRunTest, NegativeStartCountsUpThroughZero) {
  this->AddFiles({"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"});
  this->request.identifier = "";
  // The zeros go in front of the sign, so -3 at width 3 is "0-3". The last two files get the
  // numbers 0 and 1.
  this->request.start = "-3";
  EXPECT_EQ(this->Run({"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}).status, RunStatus::Done);
  EXPECT_EQ(this->folder.files(), (Files{{"0-3.txt", this->ContentOf("1.txt")},
                                         {"0-2.txt", this->ContentOf("2.txt")},
                                         {"0-1.txt", this->ContentOf("3.txt")},
                                         {"000.txt", this->ContentOf("4.txt")},
                                         {"001.txt", this->ContentOf("5.txt")}}));
}

TEST_P(RenameRunTest, HexadecimalWidth) {
  this->AddFiles({"a.txt"});
  // A leading "$" marks a hexadecimal number, so the width is 16 and the name carries sixteen
  // zeros.
  this->request.width = "$10";
  EXPECT_EQ(this->Run({"a.txt"}).status, RunStatus::Done);
  EXPECT_EQ(this->folder.files(), (Files{{"A-0000000000000000.txt", this->ContentOf("a.txt")}}));
}

TEST_P(RenameRunTest, WidthThatIsNoIntegerStopsTheRunWithTheBarFull) {
  this->AddFiles({"a.txt", "b.txt"});
  this->request.width = "abc";
  // A text that is no integer leaves the run as an exception, not as an outcome. It is caught by
  // hand here so that its message can be compared too.
  try {
    this->Run({"a.txt", "b.txt"});
    ADD_FAILURE() << "the run went on";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
  }
  EXPECT_EQ(this->folder.files(),
            (Files{{"a.txt", this->ContentOf("a.txt")}, {"b.txt", this->ContentOf("b.txt")}}));
  // The bar was filled before the texts were parsed and no step followed, so it stays at two times
  // two.
  EXPECT_EQ(this->progress.position(), 4);
}

TEST_P(RenameRunTest, IdentifierNamingAnotherFolderIsRefused) {
  this->AddFiles({"a.txt"});
  // With this folder in place, a rename to "sub/000.txt" could succeed on disk. The unchanged
  // files therefore show that the run itself refused the identifier.
  this->folder.AddFolder("sub");
  this->request.identifier = "sub/";
  const RunOutcome outcome = this->Run({"a.txt"});
  EXPECT_EQ(outcome.status, RunStatus::IdentifierRefused);
  EXPECT_EQ(outcome.message, kShownIdentifierRefused);
  EXPECT_EQ(this->folder.files(), (Files{{"a.txt", this->ContentOf("a.txt")}}));
  EXPECT_EQ(this->progress.position(), 2);
}

TEST_P(RenameRunTest, FolderMovedSinceTheListingIsRefused) {
  this->AddFiles({"a.txt", "b.txt"});
  const Files before = this->folder.files();
  // files() follows the folder to its new place, so the comparison below proves that the moved
  // files were left alone as well.
  this->folder.MoveAway();
  const RunOutcome outcome = this->Run({"a.txt", "b.txt"});
  EXPECT_EQ(outcome.status, RunStatus::FolderChanged);
  EXPECT_EQ(outcome.message, kShownFolderChanged);
  EXPECT_EQ(this->folder.files(), before);
  // Refused before the check pass, as the refusals of the request are.
  EXPECT_EQ(this->progress.position(), 4);
}

TEST_P(RenameRunTest, WidthAboveTheNameLimitIsRefused) {
  this->AddFiles({"a.txt"});
  // One more than the largest width allowed. 255 passes this check and is stopped by another one,
  // in a test further down.
  this->request.width = "256";
  const RunOutcome outcome = this->Run({"a.txt"});
  EXPECT_EQ(outcome.status, RunStatus::WidthRefused);
  EXPECT_EQ(outcome.message, kShownWidthRefused);
  EXPECT_EQ(this->folder.files(), (Files{{"a.txt", this->ContentOf("a.txt")}}));
}

// Numbers cut to the width would give two files one name: every file after
// the first repeat would fail, so nothing is renamed at all.
TEST_P(RenameRunTest, NamesThatWouldRepeatAreRefusedBeforeAnyRename) {
  struct Row {
    std::string identifier;
    std::string width;
    std::size_t files;
  };
  // Each row has just enough files for a repeat, or a few more. At width 1 the eleventh file,
  // number 10, is cut to "0" like the first. Width 0 names both files "x.txt". At width 2 the
  // 101st file, number 100, becomes "00" again.
  for (const Row& row : {Row{"A-", "1", 12}, Row{"x", "0", 2}, Row{"A-", "2", 101}}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < row.files; ++i) names.push_back("f" + std::to_string(i) + ".txt");
    this->AddFiles(names);
    // Taken anew for each row, since the folder still holds the files of the rows before.
    const Files before = this->folder.files();
    this->request.identifier = row.identifier;
    this->request.width = row.width;

    const RunOutcome outcome = this->Run(names);

    EXPECT_EQ(outcome.status, RunStatus::NamesRepeat) << row.width;
    EXPECT_EQ(outcome.message, "新文件名有重复 ! 不能更名 ! 请增大序号宽度 ！");
    EXPECT_EQ(this->folder.files(), before);
    EXPECT_EQ(this->progress.position(), static_cast<std::int32_t>(2 * row.files))
        << "the bar stays full";
  }
}

// The widest width is allowed, but its names are longer than a name can be:
// refused before any rename, rather than tried and failed file by file.
TEST_P(RenameRunTest, WidestAllowedWidthIsRefusedForItsTooLongNames) {
  this->AddFiles({"a.txt"});
  this->request.identifier = "";
  // 255 digits and ".txt" make 259 bytes, four more than a name may have.
  this->request.width = "255";
  const RunOutcome outcome = this->Run({"a.txt"});
  EXPECT_EQ(outcome.status, RunStatus::NameTooLongRefused);
  EXPECT_EQ(outcome.message, kNameTooLongRefusedMessage);
  EXPECT_EQ(this->folder.files(), (Files{{"a.txt", this->ContentOf("a.txt")}}));
}

TEST_P(RenameRunTest, NameThatIsNotUtf8IsRenamed) {
  const std::string name = "\xFF\xFE\x80.txt";
  this->AddFiles({name});
  // Old names are handled as plain bytes. Only the new name is composed, so a listed name that is
  // no valid text can still be replaced.
  EXPECT_EQ(this->Run({name}).status, RunStatus::Done);
  EXPECT_EQ(this->folder.files(), (Files{{"A-000.txt", this->ContentOf(name)}}));
}

TEST_P(RenameRunTest, FileGoneSinceListingIsReported) {
  this->AddFiles({"b.txt"});
  // a.txt is chosen but was never put in the folder. It still uses up number 0, which is why b.txt
  // becomes A-001.txt and not A-000.txt.
  const RunOutcome outcome = this->Run({"a.txt", "b.txt"});
  ASSERT_EQ(outcome.failures.size(), 1U);
  EXPECT_EQ(outcome.failures[0].result.error, FileError::NotFound);
  EXPECT_EQ(this->folder.files(), (Files{{"A-001.txt", this->ContentOf("b.txt")}}));
}

// Failures the fake renamer is told to give.
class ScriptedRunTest : public RunFixture<::testing::Test> {
 protected:
  ScriptedRunTest() : RunFixture(std::make_unique<FakeFolder>()) {}
  // The same object as folder, seen as the type that can script failures. The cast holds because
  // the constructor above always makes a FakeFolder.
  FakeFolder& fake = static_cast<FakeFolder&>(folder);
};

TEST_F(ScriptedRunTest, EveryFailureIsCollectedInListOrder) {
  AddFiles({"a.txt", "b.txt", "c.txt"});
  fake.FailRenameOf("b.txt", {FileError::PermissionDenied, {}});
  fake.FailRenameOf("c.txt", {FileError::Other, "Input/output error"});
  // A failure neither ends the run nor shifts the numbers: c.txt is still tried as A-002.txt after
  // b.txt has failed. For FileError::Other the report shows the text that came with the result.
  const RunOutcome outcome = Run({"a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(outcome.status, RunStatus::Done);
  ASSERT_EQ(outcome.failures.size(), 2U);
  EXPECT_EQ(outcome.message,
            "有 2 个文件未能更名 !\n"
            "b.txt → A-001.txt：没有权限\n"
            "c.txt → A-002.txt：Input/output error");
  EXPECT_EQ(folder.files(), (Files{{"A-000.txt", ContentOf("a.txt")},
                                   {"b.txt", ContentOf("b.txt")},
                                   {"c.txt", ContentOf("c.txt")}}));
}

TEST_F(ScriptedRunTest, IdentifierWithNulIsRefused) {
  AddFiles({"a.txt"});
  // The length is given because the literal would otherwise end at its NUL, leaving the identifier
  // "x", which the run accepts.
  request.identifier = std::string("x\0y", 3);
  EXPECT_EQ(Run({"a.txt"}).status, RunStatus::IdentifierRefused);
  EXPECT_EQ(folder.files(), (Files{{"a.txt", ContentOf("a.txt")}}));
}

TEST_F(ScriptedRunTest, WidthIsRefusedOnlyAfterBothTextsParse) {
  AddFiles({"a.txt"});
  request.width = "256";
  request.start = "zero";
  // The width 256 alone would end in a refusal. The exception for "zero" shows that the start is
  // parsed before the width's range is looked at.
  EXPECT_THROW(Run({"a.txt"}), ConversionError);
}

TEST_F(ScriptedRunTest, TextsAreTakenOncePerRunNotOncePerFile) {
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) names.push_back("f" + std::to_string(i) + ".txt");
  AddFiles(names);
  // A bar that changes the request the run was given at each step of the
  // passes, as a caller would that let the boxes change while the run paints.
  // The set-up's advance to a full bar comes before the texts are parsed.
  int moves = 0;
  ProgressRule changing([this, &moves](ProgressRule::Change change) {
    // Setting changes are skipped without being counted, because the || stops at the first true
    // side. The first counted step is the set-up's advance. From the second on, which is the check
    // pass, each step replaces the request.
    if (change != ProgressRule::Change::Step || ++moves == 1) return;
    // The rules are not named here and so fall back to their defaults. If the run read the request
    // again later, the files would get names such as "7B-.jpg".
    request = {
        .extension = "jpg", .identifier = "B-", .width = "1", .start = "7", .in_front = false};
  });
  ASSERT_EQ(RunRename(names, request, changing, folder.renamer()).status, RunStatus::Done);
  Files expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string number = std::to_string(i);
    // Fifty files give numbers of one or two digits. With more than three, the unsigned
    // subtraction would wrap to a huge count of zeros.
    expected["A-" + std::string(3 - number.size(), '0') + number + ".txt"] = ContentOf(names[i]);
  }
  EXPECT_EQ(folder.files(), expected);
}

struct HiddenNameCase {
  const char* name;
  std::string identifier;
  bool in_front;
  std::string width;
  bool refused;
};

void PrintTo(const HiddenNameCase& c, std::ostream* out) {
  *out << c.name;
}

class HiddenNameTest : public ::testing::TestWithParam<HiddenNameCase> {};

// A name starting with "." is hidden on Linux: the renamed file would drop out of the list.
TEST_P(HiddenNameTest, NewNamesStartingWithADotAreRefused) {
  const HiddenNameCase& c = GetParam();
  FakeFolder folder;
  folder.AddFile("a.txt", "a");
  folder.AddFile("b.txt", "b");
  RunRequest request = TypedRequest();
  request.identifier = c.identifier;
  request.in_front = c.in_front;
  request.width = c.width;
  ProgressRule progress;
  const std::vector<std::string> selected = {"a.txt", "b.txt"};
  const RunOutcome outcome = RunRename(selected, request, progress, folder.renamer());
  // A refusal comes before the check pass, so the bar is still full at 4 for two files. When the
  // run is allowed, it is enough that the first file has left its old name.
  if (c.refused) {
    EXPECT_EQ(outcome.status, RunStatus::HiddenNameRefused);
    EXPECT_EQ(outcome.message, kShownHiddenNameRefused);
    EXPECT_EQ(folder.files(), (Files{{"a.txt", "a"}, {"b.txt", "b"}}));
    EXPECT_EQ(progress.position(), 4);
  } else {
    EXPECT_EQ(outcome.status, RunStatus::Done);
    EXPECT_FALSE(folder.files().contains("a.txt"));
  }
}

// With no identifier and no number, the name is just ".txt", so the dot before the extension is
// what hides it. ".x" behind a dropped number gives ".x.txt". Behind a number that is kept, "."
// gives "000..txt", which starts with a digit and is allowed.
INSTANTIATE_TEST_SUITE_P(Names, HiddenNameTest,
                         ::testing::ValuesIn(std::vector<HiddenNameCase>{
                             {"DotInFront", ".", true, "3", true},
                             {"DotNameInFront", ".hidden-", true, "3", true},
                             {"EmptyIdentifierNoNumber", "", true, "0", true},
                             {"EmptyIdentifierNegativeWidth", "", false, "-2", true},
                             {"DotBehindNoNumber", ".x", false, "0", true},
                             {"DotBehindTheNumber", ".", false, "3", false},
                             {"DotInside", "a.", true, "3", false},
                             {"NumberAloneWithoutIdentifier", "", true, "1", false},
                         }),
                         RowName());

// When several refusals apply, the one shown is the first of: the width, the
// identifier's characters, a hidden name, a moved folder, a conflict.
struct RefusalOrderCase {
  const char* name;
  std::string width;
  std::string identifier;
  bool folder_moved;
  std::string listed;  // the one file, chosen
  RunStatus status;
};

void PrintTo(const RefusalOrderCase& c, std::ostream* out) {
  *out << c.name;
}

class RefusalOrderTest : public ::testing::TestWithParam<RefusalOrderCase> {};

TEST_P(RefusalOrderTest, ShowsTheFirstThatApplies) {
  const RefusalOrderCase& c = GetParam();
  FakeFolder folder;
  // The file is added under the listed name, which the conflict rows choose so that it equals the
  // new name of index 0.
  folder.AddFile(c.listed, "");
  if (c.folder_moved) folder.MoveAway();
  RunRequest request = TypedRequest();
  request.width = c.width;
  request.identifier = c.identifier;
  ProgressRule progress;
  const std::vector<std::string> selected = {c.listed};
  EXPECT_EQ(RunRename(selected, request, progress, folder.renamer()).status, c.status);
  EXPECT_EQ(folder.files(), (Files{{c.listed, ""}}));
}

// Each row but the last meets several refusals at once, and the status tells which one wins. "../"
// both holds a slash and starts with a dot. In DotBeforeConflict the identifier "." would turn
// .000.txt into .000.txt, so that row is a conflict as well.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalOrderTest,
    ::testing::ValuesIn(std::vector<RefusalOrderCase>{
        {"WidthBeforeSlash", "256", "../", true, "a.txt", RunStatus::WidthRefused},
        {"SlashBeforeDot", "3", "../", true, "a.txt", RunStatus::IdentifierRefused},
        {"DotBeforeFolder", "3", ".", true, "a.txt", RunStatus::HiddenNameRefused},
        {"DotBeforeConflict", "3", ".", false, ".000.txt", RunStatus::HiddenNameRefused},
        {"FolderBeforeConflict", "3", "A-", true, "A-000.txt", RunStatus::FolderChanged},
        {"ConflictAlone", "3", "A-", false, "A-000.txt", RunStatus::Conflict},
    }),
    RowName());

struct ParseOrderCase {
  const char* name;
  std::string width;
  std::string start;
  std::string message;
};

class ParseOrderTest : public ::testing::TestWithParam<ParseOrderCase> {};

TEST_P(ParseOrderTest, WidthIsParsedBeforeStart) {
  FakeFolder folder;
  folder.AddFile("a.txt", "");
  RunRequest request = TypedRequest();
  request.width = GetParam().width;
  request.start = GetParam().start;
  ProgressRule progress;
  const std::vector<std::string> selected = {"a.txt"};
  try {
    RunRename(selected, request, progress, folder.renamer());
    ADD_FAILURE() << "the run went on";
  } catch (const ConversionError& error) {
    // One side is a std::string, so the texts are compared and not two pointers.
    EXPECT_EQ(error.what(), GetParam().message);
  }
  EXPECT_EQ(folder.files(), (Files{{"a.txt", ""}}));
}

// With both texts bad, the message names 'w', the width, so that one is parsed first. Spaces
// around a number are not trimmed away, and an empty text is an error rather than 0.
INSTANTIATE_TEST_SUITE_P(Texts, ParseOrderTest,
                         ::testing::ValuesIn(std::vector<ParseOrderCase>{
                             {"BadWidth", "abc", "0", "'abc' is not a valid integer value"},
                             {"BadStart", "3", " 1 ", "' 1 ' is not a valid integer value"},
                             {"BothBad", "w", "s", "'w' is not a valid integer value"},
                             {"EmptyStart", "3", "", "'' is not a valid integer value"},
                         }),
                         RowName());

// Records what the run asks of the renamer, and succeeds.
class RecordingRenamer : public FolderRenamer {
 public:
  // The folder never counts as moved and a rename never fails, so whatever stops a run with this
  // renamer is the run's own decision. No files exist behind it, and the old names can be
  // anything.
  bool IsStillAtItsPath() override { return true; }
  FileResult Rename(const std::string& old_name, const std::string& new_name) override {
    calls.push_back(old_name + " -> " + new_name);
    return {};
  }
  std::vector<std::string> calls;
};

// The renamer works relative to the listed folder, so it is given names,
// never paths: each chosen name as listed, and its new name, which ends in "."
// and the extension as typed, the "." there even when the old name had none.
struct RenamerCallCase {
  const char* name;
  std::vector<std::string> selected;
  std::string extension;
  std::string identifier;
  std::string width;
  bool in_front;
  std::vector<std::string> calls;
};

class RenamerCallTest : public ::testing::TestWithParam<RenamerCallCase> {};

TEST_P(RenamerCallTest, IsGivenEachNameAndItsNewName) {
  const RenamerCallCase& c = GetParam();
  RunRequest request = TypedRequest();
  request.extension = c.extension;
  request.identifier = c.identifier;
  request.width = c.width;
  request.in_front = c.in_front;
  ProgressRule progress;
  RecordingRenamer renamer;
  EXPECT_EQ(RunRename(c.selected, request, progress, renamer).status, RunStatus::Done);
  // Compares the calls with their order, so a missing, extra or swapped rename would fail as well.
  EXPECT_EQ(renamer.calls, c.calls);
}

// The old name's extension plays no part: "abc" gets ".abc" only because that was typed. With an
// empty extension the dot remains, as in "A-000.". In RawBytes the width 0 drops the number, and
// the bytes of the old name and of the identifier pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, RenamerCallTest,
    ::testing::ValuesIn(std::vector<RenamerCallCase>{
        {"NamesWithinTheFolder",
         {"a.txt", "abc"},
         "txt",
         "A-",
         "3",
         true,
         {"a.txt -> A-000.txt", "abc -> A-001.txt"}},
        {"IdentifierBehindTheNumber", {"a.txt"}, "txt", "A-", "3", false, {"a.txt -> 000A-.txt"}},
        {"ExtensionAsTyped", {"a.txt"}, "TXT", "A-", "3", true, {"a.txt -> A-000.TXT"}},
        {"OldNameWithoutDot", {"abc"}, "abc", "A-", "3", true, {"abc -> A-000.abc"}},
        {"EmptyExtensionKeepsDot", {"a."}, "", "A-", "3", true, {"a. -> A-000."}},
        {"RawBytes", {"\xFF\xFE.txt"}, "txt", "\xC3", "0", true, {"\xFF\xFE.txt -> \xC3.txt"}},
    }),
    RowName());

// The rules as Windows gives them, with messages of the test's own: the run
// shows the message the rules carry.
constexpr char kWindowsRefused[] = "<>:\"/\\|?*\x01\x09\x1f";
// sizeof also counts the NUL that ends the array, so NUL is among the refused characters. The view
// is given its length so that this byte stays part of it.
constexpr NameRules kWindowsLike{.refused_in_identifier = {kWindowsRefused, sizeof kWindowsRefused},
                                 .identifier_message = "identifier refused",
                                 .refuses_trailing_dot_or_space = true,
                                 .refuses_device_names = true};

struct NameRulesCase {
  const char* name;
  std::string identifier;
  bool in_front;
  std::string width;
  std::string start;
  std::string extension;
  RunStatus status;  // under the Windows-like rules; Done without them
  std::string message;
  // Zero for rows that leave it out. It is compared only when the status is DeviceNameRefused.
  std::size_t index = 0;  // of the device name
};

class NameRulesTest : public ::testing::TestWithParam<NameRulesCase> {};

TEST_P(NameRulesTest, RefusesWhatTheRulesRefuseBeforeAnyRename) {
  const NameRulesCase& c = GetParam();
  const std::vector<std::string> selected = {"a." + c.extension, "b." + c.extension,
                                             "c." + c.extension};
  // The second round runs the same request without the rules. It must go through, which proves
  // that the first round's refusal came from the rules and not from some general check.
  for (const bool with_rules : {true, false}) {
    SCOPED_TRACE(with_rules ? "with the rules" : "without rules");
    RunRequest request{.extension = c.extension,
                       .identifier = c.identifier,
                       .width = c.width,
                       .start = c.start,
                       .in_front = c.in_front};
    // Set on a request that is built anew in each round, so the second one keeps the default
    // rules.
    if (with_rules) request.rules = kWindowsLike;
    ProgressRule progress;
    RecordingRenamer renamer;
    const RunOutcome outcome = RunRename(selected, request, progress, renamer);
    if (!with_rules) {
      EXPECT_EQ(outcome.status, RunStatus::Done);
      EXPECT_EQ(renamer.calls.size(), selected.size());
      continue;
    }
    EXPECT_EQ(outcome.status, c.status);
    if (c.status == RunStatus::Done) {
      // A row expecting Done proves that the rules let ordinary names pass: all three files reach
      // the renamer.
      EXPECT_EQ(renamer.calls.size(), selected.size());
      continue;
    }
    EXPECT_THAT(renamer.calls, IsEmpty());
    EXPECT_EQ(outcome.message, c.message);
    if (c.status == RunStatus::DeviceNameRefused) {
      EXPECT_EQ(outcome.conflict_index, c.index);
      // Found in the check pass, as a conflict is: the bar shows the index.
      EXPECT_EQ(progress.position(), static_cast<std::int32_t>(c.index));
    }
  }
}

// A device name is looked for in the finished name. "CON." with number 0 makes "CON.0.txt", whose
// part before the first dot is CON, while "PRN" behind the number makes "0PRN.txt". Start -7 at
// width 1 is cut to "7" and gives LPT7. COM at width 2 from 10 gives COM10 to COM12, which have
// one digit too many. An empty extension leaves the dot at the end, and that is refused too.
INSTANTIATE_TEST_SUITE_P(
    Windows, NameRulesTest,
    ::testing::ValuesIn(std::vector<NameRulesCase>{
        {"QuestionMark", "a?b", true, "3", "0", "txt", RunStatus::IdentifierRefused,
         "identifier refused"},
        {"Star", "*", true, "3", "0", "txt", RunStatus::IdentifierRefused, "identifier refused"},
        {"Pipe", "a|", false, "3", "0", "txt", RunStatus::IdentifierRefused, "identifier refused"},
        {"Quote", "\"", true, "3", "0", "txt", RunStatus::IdentifierRefused, "identifier refused"},
        {"LessThan", "<", true, "3", "0", "txt", RunStatus::IdentifierRefused,
         "identifier refused"},
        {"Tab", "a\tb", true, "3", "0", "txt", RunStatus::IdentifierRefused, "identifier refused"},
        {"Control31", "a\x1f", true, "3", "0", "txt", RunStatus::IdentifierRefused,
         "identifier refused"},
        {"Backslash", "sub\\", true, "3", "0", "txt", RunStatus::IdentifierRefused,
         "identifier refused"},
        {"ExtensionEndingInSpace", "A-", true, "3", "0", "txt ",
         RunStatus::TrailingDotOrSpaceRefused, std::string(kTrailingDotOrSpaceRefusedMessage)},
        {"ExtensionEndingInDot", "A-", true, "3", "0", "txt.", RunStatus::TrailingDotOrSpaceRefused,
         std::string(kTrailingDotOrSpaceRefusedMessage)},
        {"EmptyExtension", "A-", true, "3", "0", "", RunStatus::TrailingDotOrSpaceRefused,
         std::string(kTrailingDotOrSpaceRefusedMessage)},
        {"DeviceBeforeTheNumber", "CON.", true, "1", "0", "txt", RunStatus::DeviceNameRefused,
         std::string(kDeviceNameRefusedMessage), 0},
        {"DeviceInLowerCaseAndASpace", "nul .", true, "1", "0", "txt", RunStatus::DeviceNameRefused,
         std::string(kDeviceNameRefusedMessage), 0},
        {"DeviceBeforeADot", "aux.", true, "3", "0", "txt", RunStatus::DeviceNameRefused,
         std::string(kDeviceNameRefusedMessage), 0},
        // COM0 is no device; COM1, at the second file, is.
        {"DeviceByItsNumber", "COM", true, "1", "0", "txt", RunStatus::DeviceNameRefused,
         std::string(kDeviceNameRefusedMessage), 1},
        {"NegativeStartCutToADigit", "LPT", true, "1", "-7", "txt", RunStatus::DeviceNameRefused,
         std::string(kDeviceNameRefusedMessage), 0},
        {"DeviceNameBehindTheNumber", "PRN", false, "1", "0", "txt", RunStatus::Done, ""},
        {"DeviceNameInsideAName", "CONSOLE-", true, "3", "0", "txt", RunStatus::Done, ""},
        {"ColonLessDriveLetters", "COM", true, "2", "10", "txt", RunStatus::Done, ""},
        {"DotsAndSpacesInside", "a. b ", true, "3", "0", "txt", RunStatus::Done, ""},
    }),
    RowName());

struct NameLengthCase {
  const char* name;
  std::string identifier;
  std::string width;
  std::string start;
  std::size_t files;
  bool counts_utf16_units;
  RunStatus status;
};

class NameLengthTest : public ::testing::TestWithParam<NameLengthCase> {};

// Every new name of a run is as long as the first or the last; a run whose
// names the system cannot take renames nothing, so its journal never holds
// them either.
TEST_P(NameLengthTest, NamesLongerThanTheSystemTakesAreRefusedBeforeAnyRename) {
  const NameLengthCase& c = GetParam();
  std::vector<std::string> selected;
  for (std::size_t i = 0; i < c.files; ++i) selected.push_back("f" + std::to_string(i) + ".txt");
  RunRequest request{
      .extension = "txt", .identifier = c.identifier, .width = c.width, .start = c.start};
  // The other rules keep their defaults. This one decides whether a name's length is counted in
  // bytes or in UTF-16 units.
  request.rules.counts_utf16_units = c.counts_utf16_units;
  ProgressRule progress;
  RecordingRenamer renamer;
  const RunOutcome outcome = RunRename(selected, request, progress, renamer);
  EXPECT_EQ(outcome.status, c.status);
  if (c.status == RunStatus::Done) {
    EXPECT_EQ(renamer.calls.size(), selected.size());
  } else {
    // Compared with the engine's own constant, so this test fixes which message is shown but not
    // its wording.
    EXPECT_EQ(outcome.message, kNameTooLongRefusedMessage);
    EXPECT_THAT(renamer.calls, IsEmpty());
  }
}

// Chosen so that the two ways of counting disagree. With three digits and ".txt" the name has 256
// bytes, one too many, but only 90 UTF-16 units.
const std::string kHan83 = [] {
  std::string text;
  for (int i = 0; i < 83; ++i) text += "汉";  // 249 bytes, 83 UTF-16 units
  return text;
}();

// Three digits and ".txt" add 7 to the identifier. 248 letters make exactly 255, which is still
// allowed, and 249 make 256. For plain ASCII letters both ways of counting give the same length.
INSTANTIATE_TEST_SUITE_P(
    Lengths, NameLengthTest,
    ::testing::ValuesIn(std::vector<NameLengthCase>{
        {"Exactly255Bytes", std::string(248, 'a'), "3", "0", 2, false, RunStatus::Done},
        {"256Bytes", std::string(249, 'a'), "3", "0", 2, false, RunStatus::NameTooLongRefused},
        {"ChineseInBytes", kHan83, "3", "0", 2, false, RunStatus::NameTooLongRefused},
        {"ChineseInUtf16Units", kHan83, "3", "0", 2, true, RunStatus::Done},
        {"256Utf16Units", std::string(249, 'a'), "3", "0", 2, true, RunStatus::NameTooLongRefused},
    }),
    RowName());

struct ReasonCase {
  const char* name;
  FileResult result;
  std::string reason;       // for a file that was not renamed
  std::string path_reason;  // for a path that could not be opened
};

class ReasonTextTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonTextTest, NamesTheCauseForAFileAndForAPath) {
  // The same result is worded twice, because a failed rename speaks of a file and a failed open
  // speaks of a path.
  EXPECT_EQ(ReasonText(GetParam().result), GetParam().reason);
  EXPECT_EQ(PathReasonText(GetParam().result), GetParam().path_reason);
}

// The two texts differ for NotFound, NameTooLong, SymbolicLink and Other, and are the same in the
// remaining rows. A name given along with TargetExists is added in brackets, and without one the
// brackets are left out.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ReasonTextTest,
    ::testing::ValuesIn(std::vector<ReasonCase>{
        {"TargetExists", {FileError::TargetExists, {}}, "目标文件已存在", "目标文件已存在"},
        // On a medium that ignores case, the name that is really there.
        {"TargetExistsSpelledOtherwise",
         {FileError::TargetExists, "IMG_0030.jpg"},
         "目标文件已存在 (IMG_0030.jpg)",
         "目标文件已存在 (IMG_0030.jpg)"},
        {"NotTheRunsFile",
         {FileError::NotTheRunsFile, {}},
         "不是这次更名的文件",
         "不是这次更名的文件"},
        {"NotFound", {FileError::NotFound, {}}, "文件不存在", "不存在"},
        {"PermissionDenied", {FileError::PermissionDenied, {}}, "没有权限", "没有权限"},
        {"NameTooLong", {FileError::NameTooLong, {}}, "文件名太长", "路径太长"},
        {"InvalidName", {FileError::InvalidName, {}}, "文件名无效", "文件名无效"},
        {"InUse", {FileError::InUse, {}}, "文件正被其他程序使用", "文件正被其他程序使用"},
        {"ReadOnly", {FileError::ReadOnly, {}}, "文件系统只读", "文件系统只读"},
        {"NoSpace", {FileError::NoSpace, {}}, "磁盘已满", "磁盘已满"},
        {"NotAFolder",
         {FileError::NotAFolder, {}},
         "路径中有一部分不是文件夹",
         "路径中有一部分不是文件夹"},
        // A rename never follows a link; opening a path stops only at a loop of them.
        {"SymbolicLink", {FileError::SymbolicLink, {}}, "是符号链接", "符号链接层数过多"},
        // The path's caller adds the system's words itself, in brackets.
        {"OtherUsesSystemWords",
         {FileError::Other, "设备上没有空间"},
         "设备上没有空间",
         "无法访问"},
    }),
    RowName());

std::vector<FailedRename> Failures(int count) {
  std::vector<FailedRename> failures;
  for (int i = 0; i < count; ++i) {
    // Number i goes from "f" to "n" with the same index, so a line of the report shows which
    // failure it came from.
    failures.push_back(
        {"f" + std::to_string(i), "n" + std::to_string(i), {FileError::TargetExists, {}}});
  }
  return failures;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  // end is set in the condition before anything reads it. Each round takes the text up to the next
  // line break and goes on just behind it.
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  // What follows the last break is a line too. A report ending in a line break would therefore
  // give an extra empty line, and the count in the test would not match.
  lines.push_back(text.substr(begin));
  return lines;
}

struct FailureReportCase {
  const char* name;
  int failures;
  std::size_t lines;  // the count line, then one a failure up to twenty
  std::string first;
  std::string last;
};

class FailureReportTest : public ::testing::TestWithParam<FailureReportCase> {};

TEST_P(FailureReportTest, ListsTwentyFailuresAtMost) {
  const FailureReportCase& c = GetParam();
  const std::vector<std::string> lines = Lines(FailureReport(Failures(c.failures)));
  // Has to stop the test when the count is wrong, because lines[20] below would otherwise read
  // past the end.
  ASSERT_EQ(lines.size(), c.lines);
  EXPECT_EQ(lines.front(), c.first);
  EXPECT_EQ(lines[20], "f19 → n19：目标文件已存在");
  EXPECT_EQ(lines.back(), c.last);
}

// Twenty failures make 1 + 20 lines. With 21 the last failure is not listed: an ellipsis line
// takes its place, giving 1 + 20 + 1, while the first line still tells the full count.
INSTANTIATE_TEST_SUITE_P(Counts, FailureReportTest,
                         ::testing::ValuesIn(std::vector<FailureReportCase>{
                             {"TwentyFailuresAreAllListed", 20, 21, "有 20 个文件未能更名 !",
                              "f19 → n19：目标文件已存在"},
                             {"MoreThanTwentyEndWithAnEllipsisLine", 21, 22,
                              "有 21 个文件未能更名 !", "……"},
                         }),
                         RowName());

}  // namespace
}  // namespace kestrova::engine
