#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/undo.h"
#include "support/journal_in_memory.h"

namespace kestrova::engine {
namespace {

std::vector<std::pair<std::size_t, FileError>> All(const SkippedPairs& skipped) {
  std::vector<std::pair<std::size_t, FileError>> pairs;
  skipped.ForEach([&](SkippedPair pair) {
    pairs.emplace_back(pair.index, pair.error);
    return true;
  });
  return pairs;
}

TEST(SkippedPairs, GivesBackEachPairLastRenameFirst) {
  using enum FileError;
  struct Case {
    const char* what;
    std::vector<SkippedPair> added;
    std::vector<std::pair<std::size_t, FileError>> read;  // as ForEach gives them
    bool none_is_the_runs = false;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"as a plan adds them, last first",
       {{9, NotFound}, {4, TargetExists}, {3, NotTheRunsFile}, {0, NotFound}},
       {{9, NotFound}, {4, TargetExists}, {3, NotTheRunsFile}, {0, NotFound}}},
      {"added first first",
       {{0, NotFound}, {1, NotFound}, {6, TargetExists}},
       {{6, TargetExists}, {1, NotFound}, {0, NotFound}}},
      {"each of four renames sharing a byte",
       {{7, NotTheRunsFile}, {6, NotTheRunsFile}, {5, NotTheRunsFile}, {4, NotTheRunsFile}},
       {{7, NotTheRunsFile}, {6, NotTheRunsFile}, {5, NotTheRunsFile}, {4, NotTheRunsFile}},
       true},
      {"one told again keeps the reason it was told last",
       {{2, NotFound}, {2, NotTheRunsFile}},
       {{2, NotTheRunsFile}},
       true},
      {"far apart",
       {{1'000'003, TargetExists}, {2, NotFound}},
       {{1'000'003, TargetExists}, {2, NotFound}}},
  };
  for (const Case& c : cases) {
    UndoPlan plan;
    for (const SkippedPair& pair : c.added) plan.skipped.Add(pair);
    EXPECT_EQ(All(plan.skipped), c.read) << c.what;
    EXPECT_EQ(plan.skipped.size(), c.read.size()) << c.what;
    EXPECT_EQ(plan.empty(), c.read.empty()) << c.what;
    EXPECT_EQ(plan.NoneIsTheRuns(), c.none_is_the_runs) << c.what;
    // A step of the plan gives back a file that is the run's.
    plan.steps.push_back({UndoStep::Action::RenameBack, 100});
    EXPECT_FALSE(plan.NoneIsTheRuns()) << c.what;
  }
}

TEST(SkippedPairs, StopsWhenToldAndRefusesAReasonAPlanNeverFinds) {
  SkippedPairs skipped;
  for (std::size_t i = 0; i < 10; ++i) skipped.Add({i, FileError::NotFound});
  std::vector<std::size_t> seen;
  skipped.ForEach([&](SkippedPair pair) {
    seen.push_back(pair.index);
    return seen.size() < 3;
  });
  EXPECT_EQ(seen, (std::vector<std::size_t>{9, 8, 7}));
  EXPECT_THROW(skipped.Add({10, FileError::PermissionDenied}), std::invalid_argument);
  EXPECT_THROW(skipped.Add({10, FileError::None}), std::invalid_argument);
  EXPECT_EQ(skipped.size(), 10u);
  EXPECT_TRUE(skipped.AllAre(FileError::NotFound));
  EXPECT_FALSE(skipped.AllAre(FileError::PermissionDenied));
}

std::string Old(std::size_t i) {
  return "old " + std::to_string(i) + ".txt";
}
std::string New(std::size_t i) {
  return "A-" + std::to_string(i) + ".txt";
}

// Renames whose names cannot be read back below a given index, as when the
// journal changed since it was read.
class ChangedRenames final : public PlannedRenames {
 public:
  ChangedRenames(std::size_t size, std::size_t readable_from)
      : size_(size), readable_from_(readable_from) {}
  std::size_t size() const override { return size_; }
  const PlannedRename* At(std::size_t index) override {
    if (index < readable_from_) return nullptr;
    rename_ = {Old(index), New(index)};
    return &rename_;
  }

 private:
  std::size_t size_, readable_from_;
  PlannedRename rename_;
};

TEST(SkippedPairs, ReportReadsBackTheNamesOfTheLinesItShowsAlone) {
  constexpr std::size_t kPairs = 25;
  std::vector<PlannedRename> renames;
  for (std::size_t i = 0; i < kPairs; ++i) renames.emplace_back(Old(i), New(i));
  SkippedPairs skipped;
  for (std::size_t i = kPairs; i-- > 0;)
    skipped.Add({i, i % 2 == 0 ? FileError::NotFound : FileError::TargetExists});

  std::string expected = "有 25 个文件未能改回原名 !";
  for (std::size_t i = kPairs; i-- > kPairs - kMaxReportedFailures;)
    expected +=
        "\n" + New(i) + " → " + Old(i) + "：" + (i % 2 == 0 ? "文件不存在" : "目标文件已存在");
  expected += "\n……";
  testing::GivenRenames given(renames);
  EXPECT_EQ(UndoFailureReport(skipped, given), expected);

  // The pairs past those the report shows are never read.
  ChangedRenames past_the_lines(kPairs, kPairs - kMaxReportedFailures);
  EXPECT_EQ(UndoFailureReport(skipped, past_the_lines), expected);
  ChangedRenames within_the_lines(kPairs, kPairs - kMaxReportedFailures + 1);
  EXPECT_EQ(UndoFailureReport(skipped, within_the_lines), std::nullopt);
  EXPECT_EQ(SkippedRename({3, FileError::NotFound}, within_the_lines), std::nullopt);
  const std::optional<FailedRename> read =
      SkippedRename({kPairs - 1, FileError::TargetExists}, within_the_lines);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->old_name, New(kPairs - 1));
  EXPECT_EQ(read->new_name, Old(kPairs - 1));
  EXPECT_EQ(read->result.error, FileError::TargetExists);
}

}  // namespace
}  // namespace kestrova::engine
