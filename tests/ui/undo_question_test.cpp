// The question asked at start about a run that was cut short names its
// folder with every character visible.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMessageBox>
#include <optional>
#include <string>
#include <vector>

#include "UndoPrompt.h"
#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "platform/journal.h"
#include "platform/listed_folder.h"
#include "platform/renamer.h"
#include "support/dialog_answer.h"
#include "support/stopping_renamer.h"
#include "support/temp_folder.h"

namespace kestrova::testing {
namespace {

class UndoQuestionAtStart : public ::testing::Test {
 protected:
  // This test's journals alone, whatever another test leaves.
  void SetUp() override {
    previous_state_ = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(base_.AddFolder("state")));
  }
  void TearDown() override { qputenv("XDG_STATE_HOME", previous_state_); }

  // A run over `names` in `folder` cut short after one rename, as a kill would.
  static void RunCutShort(const std::string& folder, const std::vector<std::string>& names) {
    const auto listed = platform::ListedFolder::Open(folder);
    StoppingRenamer renamer(platform::MakeNoReplaceRenamer(listed), 1);
    const auto journal = platform::MakeRunJournal(listed);
    engine::ProgressRule progress;
    const engine::RunRequest request{
        .extension = "txt", .identifier = "A-", .width = "3", .start = "0"};
    EXPECT_THROW(engine::RunRename(names, request, progress, renamer, journal.get()), CutShort);
  }

  TempFolder base_;
  QByteArray previous_state_;
};

TEST_F(UndoQuestionAtStart, WritesOutInvisibleCharactersOfTheFolderName) {
  const std::string name = "照片\u200b\u202e旅行";
  const std::string folder = base_.AddFolder(name);
  const std::vector<std::string> files{"a.txt", "b.txt", "c.txt"};
  for (const std::string& file : files) base_.AddFile(name + "/" + file, file);
  RunCutShort(folder, files);

  std::vector<QString> asked;
  const ScopedDialogAnswer answer([&](QMessageBox& box) {
    asked.push_back(box.text());
    return QMessageBox::No;
  });
  OfferUndoOfCutShortRun();

  ASSERT_EQ(asked.size(), 1u);
  const std::string text = asked[0].toStdString();
  EXPECT_NE(text.find("照片\\u200b\\u202e旅行”"), std::string::npos) << text;
  EXPECT_FALSE(asked[0].contains(QChar(0x200B))) << text;
  EXPECT_FALSE(asked[0].contains(QChar(0x202E))) << text;
}

}  // namespace
}  // namespace kestrova::testing
