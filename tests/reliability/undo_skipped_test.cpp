// Undo of a run many of whose pairs cannot go back: each is listed by
// --undo as it is found, and the window's report shows the first of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/undo.h"
#include "platform/journal.h"
#include "undo_fixture.h"

namespace kestrova {
namespace {

using platform::UndoOffer;

std::string NewName(std::size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "A-%07zu.txt", i);
  return name;
}

class UndoSkipped : public Undo {
 protected:
  static constexpr std::size_t kFiles = 31;
  static constexpr std::size_t kGone = 25;   // the first renamed files, removed since
  static constexpr std::size_t kTaken = 27;  // its old name is taken again

  // A run over kFiles files, cut short before its last rename or not, after
  // which the first kGone renamed files go and one old name is taken again.
  // What an undo cannot give back, as its lines "new → old：reason" read,
  // last rename first.
  std::vector<std::string> RunThenSpoil(bool cut_short) {
    AddFiles(kFiles);
    const std::vector<std::string> old_names = Names();
    if (cut_short) {
      RunOnFolder(kFiles - 1);
    } else {
      EXPECT_EQ(RunOnFolder().status, engine::RunStatus::Done);
    }
    for (std::size_t i = 0; i < kGone; ++i) fs::remove(folder_ / NewName(i));
    std::ofstream(folder_ / old_names[kTaken]) << "someone else's";
    std::vector<std::string> lines = {NewName(kTaken) + " → " + old_names[kTaken] +
                                      "：目标文件已存在"};
    for (std::size_t i = kGone; i-- > 0;)
      lines.push_back(NewName(i) + " → " + old_names[i] + "：文件不存在");
    return lines;
  }
};

TEST_F(UndoSkipped, TheWindowIsToldOfEachAndKeepsTheLinesItsReportShows) {
  for (const bool cut_short : {true, false}) {
    SCOPED_TRACE(cut_short ? "cut short" : "finished");
    UseFoldersIn(fs::temp_directory_path());
    const std::vector<std::string> lines = RunThenSpoil(cut_short);
    std::vector<std::string> told;
    const platform::UndoResult result = [&] {
      const UndoOffer offer = platform::FindLastRun(folder_.string());
      EXPECT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
      EXPECT_EQ(offer.plan.skipped.size(), lines.size());
      return platform::CarryOutUndo(offer, {}, [&](const engine::FailedRename& failure) {
        told.push_back(failure.old_name + " → " + failure.new_name + "：" +
                       engine::ReasonText(failure.result));
      });
    }();
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(result.renamed_back, kFiles - kGone - 1 - (cut_short ? 1 : 0));
    EXPECT_EQ(told, lines);
    EXPECT_EQ(result.failed, lines.size());
    ASSERT_EQ(result.failures.size(), engine::kMaxReportedFailures);
    std::string report = "有 " + std::to_string(lines.size()) + " 个文件未能改回原名 !";
    for (std::size_t i = 0; i < engine::kMaxReportedFailures; ++i) report += "\n" + lines[i];
    EXPECT_EQ(engine::UndoFailureReport(result.failed, result.failures), report + "\n……");
    // The name taken again keeps the run on offer for its file; until it is
    // free, the offer is the same report, its names read back from the journal.
    const UndoOffer again = platform::FindLastRun(folder_.string());
    EXPECT_EQ(again.state, UndoOffer::State::Problem);
    EXPECT_EQ(again.problem, report + "\n……");
  }
}

TEST_F(UndoSkipped, CommandLineListsEveryPairThatDoesNotGoBack) {
  for (const bool cut_short : {true, false}) {
    SCOPED_TRACE(cut_short ? "cut short" : "finished");
    UseFoldersIn(fs::temp_directory_path());
    const std::vector<std::string> lines = RunThenSpoil(cut_short);
    const std::size_t back = kFiles - kGone - 1 - (cut_short ? 1 : 0);
    std::string expected;
    for (std::size_t i = 0; i < lines.size(); ++i)
      expected += lines[i] + (i == 0 ? " (the new name is taken)\n" : " (no such file)\n");
    expected += "已改回 " + std::to_string(back) + " 个文件，" + std::to_string(lines.size()) +
                " 个文件未能改回原名 (" + std::to_string(back) + " files renamed back, " +
                std::to_string(lines.size()) + " files could not be)\n";
    const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, expected);
  }
}

TEST_F(UndoSkipped, ARunCutShortWhoseFilesAreAllGoneShowsTheFirstLinesAndUndoesNothing) {
  AddFiles(kFiles);
  const std::vector<std::string> old_names = Names();
  RunOnFolder(kFiles - 1);
  for (std::size_t i = 0; i < kFiles - 1; ++i) fs::remove(folder_ / NewName(i));
  const Files before = Snapshot(folder_);
  std::string expected = "kestrova: 有 " + std::to_string(kFiles - 1) + " 个文件未能改回原名 !\n";
  for (std::size_t i = kFiles - 1; i-- > kFiles - 1 - engine::kMaxReportedFailures;)
    expected += "kestrova: " + NewName(i) + " → " + old_names[i] + "：文件不存在\n";
  expected += "kestrova: ……\n";
  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(Snapshot(folder_), before);
}

}  // namespace
}  // namespace kestrova
