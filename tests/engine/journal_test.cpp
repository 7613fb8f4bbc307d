/*
 * Encodes rename journals to bytes, reads them back, and plans undos from the runs they describe.
 * A journal is a plan (header, renames, end record) followed by marks for failed, finished and
 * undone; DecodeJournal is fed such bytes whole, cut short, altered, out of order and spelled out
 * by hand. The undo tests skip the bytes and start from a JournalRun built in memory, which
 * PlanUndo compares with a small in-memory folder to choose its steps. The last test pins the
 * texts shown to the user.
 */
#include "engine/journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/undo.h"
#include "support/memory_folder_view.h"

namespace kestrova::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The folder holds a newline and a byte that is not UTF-8, so a reader that split on lines or
// checked the encoding would fail. The numbers all differ, so two fields swapped on the way show
// up. The renames stay empty here; callers supply them.
JournalRun Header() {
  JournalRun header;
  header.folder = "/home/用户/照片\n\xff";
  header.folder_device = 2049;
  header.folder_inode = 77;
  header.time_ns = 1700000000123456789;
  header.pid = 4242;
  return header;
}

// Control characters, invalid UTF-8 and names of 255 bytes survive only if each name is stored by
// its length, with no separator or escaping.
const std::vector<PlannedRename> kHostile = {
    {"line\nbreak.txt", "aaa-000.txt"},
    {"bad-\xff\xfe-utf8.txt", "aaa-001.txt"},
    {std::string(251, 'x') + ".txt", std::string(251, 'y') + ".txt"},  // 255 bytes each
    {"\t \r.txt", "名字-002.txt"},
};

// The plan alone, without marks. Its size is the boundary the tests below rely on: damage before
// it spoils the journal, damage after it only ends the marks.
std::string Plan(const std::vector<PlannedRename>& renames) {
  std::string bytes;
  GivenPlan plan(renames);
  EncodePlan(bytes, Header(), plan);
  return bytes;
}

TEST(Journal, RoundTripKeepsEveryByteOfNamesAndFolder) {
  const std::string bytes =
      Plan(kHostile) + EncodeFailed(1) + EncodeFinished(1, true) + EncodeUndone(3);
  const JournalReading reading = DecodeJournal(bytes);
  ASSERT_TRUE(reading.ok()) << reading.problem;
  const JournalRun& run = reading.run;
  EXPECT_EQ(run.folder, Header().folder);
  EXPECT_EQ(run.folder_device, 2049u);
  EXPECT_EQ(run.folder_inode, 77u);
  EXPECT_EQ(run.time_ns, Header().time_ns);
  EXPECT_EQ(run.pid, 4242);
  ASSERT_EQ(run.renames.size(), kHostile.size());
  for (std::size_t i = 0; i < kHostile.size(); ++i) {
    EXPECT_EQ(run.renames[i].old_name, kHostile[i].old_name);
    EXPECT_EQ(run.renames[i].new_name, kHostile[i].new_name);
  }
  // The failed mark carries a zero-based index into the renames, so this is the second pair.
  EXPECT_THAT(run.failed, ElementsAre(1u));
  EXPECT_TRUE(run.finished);
  EXPECT_TRUE(run.complete);
  EXPECT_EQ(run.failed_count, 1u);
  EXPECT_TRUE(run.undone);
}

TEST(Journal, APlanWithoutMarksIsARunStillGoingOrCutShort) {
  const JournalReading reading = DecodeJournal(Plan(kHostile));
  ASSERT_TRUE(reading.ok()) << reading.problem;
  // Missing marks are not damage: the reading is good and both flags simply stay false.
  EXPECT_FALSE(reading.run.finished);
  EXPECT_FALSE(reading.run.undone);
  EXPECT_EQ(reading.run.renames.size(), kHostile.size());
}

// Every prefix that stops before the end record is damaged, at a record's
// boundary or in its middle. Past it the plan is whole: a mark torn there (a
// power cut, a full disk) ends the marks, and the run reads as not finished,
// so that it can still be undone.
TEST(Journal, EveryTruncationIsDetected) {
  const std::string plan = Plan(kHostile);
  const std::string whole = plan + EncodeFailed(2) + EncodeFinished(1, true);
  // Stops one byte short of the whole, so the finished mark is torn or absent in each cut and
  // finished must stay false. The complete bytes are checked after the loop.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const JournalReading reading = DecodeJournal(std::string_view(whole).substr(0, length));
    EXPECT_EQ(reading.ok(), length >= plan.size()) << "cut at " << length;
    if (reading.ok()) {
      EXPECT_FALSE(reading.run.finished) << "cut at " << length;
      // The failed mark counts only once its last byte is there, that is from plan.size() plus the
      // size of that record onwards.
      EXPECT_EQ(reading.run.failed.size(), length >= plan.size() + EncodeFailed(2).size() ? 1u : 0u)
          << "cut at " << length;
    }
  }
  EXPECT_TRUE(DecodeJournal(whole).run.finished);
}

// In the plan every changed byte is damage; in a mark it ends the marks.
TEST(Journal, EveryChangedByteIsDetected) {
  const std::string plan = Plan(kHostile);
  const std::string whole = plan + EncodeFinished(0, true);
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    // Flipping one bit guarantees that the byte really changes; a record's letter, for instance,
    // turns from 'P' into 'p'.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    const JournalReading reading = DecodeJournal(damaged);
    if (at < plan.size()) {
      EXPECT_FALSE(reading.ok()) << "byte " << at;
    } else {
      ASSERT_TRUE(reading.ok()) << "byte " << at << ": " << reading.problem;
      EXPECT_FALSE(reading.run.finished) << "byte " << at;
    }
  }
}

TEST(Journal, MarksOutOfOrderAreDamage) {
  const std::string plan = Plan(kHostile);
  // These marks are intact but cannot be true: a failure noted after the run was finished or
  // undone, or index 4 when the four renames run from 0 to 3. Unlike a torn mark, they make the
  // whole journal unreadable.
  for (const std::string& tail :
       {EncodeUndone(1) + EncodeFailed(0), EncodeFinished(0, true) + EncodeFailed(0),
        EncodeFailed(kHostile.size())}) {
    EXPECT_FALSE(DecodeJournal(plan + tail).ok());
  }
  // A finished or undone mark written twice says nothing new, and must not
  // make the journal (and the runs behind it) unusable.
  for (const std::string& tail :
       {EncodeFinished(0, true) + EncodeFinished(0, true),
        EncodeFinished(0, true) + EncodeUndone(1) + EncodeUndone(1),
        EncodeFinished(0, true) + EncodeUndone(1) + EncodeFinished(0, false)}) {
    const JournalReading twice = DecodeJournal(plan + tail);
    ASSERT_TRUE(twice.ok()) << twice.problem;
    EXPECT_TRUE(twice.run.finished);
  }
  // Bytes that frame no record end the marks, keeping those before them.
  const JournalReading trailing = DecodeJournal(plan + EncodeFinished(0, true) + plan);
  ASSERT_TRUE(trailing.ok()) << trailing.problem;
  EXPECT_TRUE(trailing.run.finished);
}

// Runs written by an earlier build must still read: each record's bytes
// spelled out by hand, its checksum (tested below) over all before it.
TEST(Journal, RecordsKeepTheirLayout) {
  using namespace std::string_literals;
  // The checksum covers the record's letter, its length field and its payload, and follows them as
  // four bytes, lowest first.
  const auto framed = [](std::string bytes) {
    const std::uint32_t crc = Crc32(bytes);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
    return bytes;
  };
  // Eight bytes, lowest first, for values that fit in the low byte.
  const auto u64 = [](char low) { return std::string(1, low) + std::string(7, '\0'); };
  // After twelve opening bytes come the framed records: a letter, a four-byte payload length, the
  // payload. The header's 0x2a is 42: five 8-byte numbers (time, pid, device, inode, rename count)
  // and the 2 bytes of "/f". The first rename's 0x10 is 16: a 4-byte old-name length, then 5 and 7
  // bytes of names, the new name taking what is left. The s suffix keeps the NULs, at which a
  // plain literal would end.
  const std::string spelled = "KSTRVJNL\x01\0\0\0"s +
                              framed("H\x2a\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01"s + u64(0x11) +
                                     u64(0x22) + u64(0x33) + u64(2) + "/f") +
                              framed("P\x10\0\0\0\x05\0\0\0a.jpgb-1.jpg"s) +
                              framed("P\x11\0\0\0\x06\0\0\0cc.gifd-2.gif"s) +
                              framed("E\x08\0\0\0"s + u64(2));
  const std::string failed = framed("X\x08\0\0\0"s + u64(1));
  // Nine bytes of payload: an 8-byte count and one byte telling whether the run was complete.
  const std::string finished = framed("F\x09\0\0\0"s + u64(1) + "\x01");
  const std::string undone = framed("U\x08\0\0\0"s + u64(0x33));

  JournalRun header;
  header.time_ns = 0x0102030405060708;
  header.pid = 0x11;
  header.folder_device = 0x22;
  header.folder_inode = 0x33;
  header.folder = "/f";
  const std::vector<PlannedRename> renames = {{"a.jpg", "b-1.jpg"}, {"cc.gif", "d-2.gif"}};
  std::string plan;
  GivenPlan given(renames);
  EncodePlan(plan, header, given);
  EXPECT_EQ(plan, spelled);
  EXPECT_EQ(EncodeFailed(1), failed);
  EXPECT_EQ(EncodeFinished(1, true), finished);
  // Without the s suffix "\0" would append nothing, and the payload would be one byte short of its
  // stated 9.
  EXPECT_EQ(EncodeFinished(1, false), framed("F\x09\0\0\0"s + u64(1) + "\0"s));
  EXPECT_EQ(EncodeUndone(0x33), undone);

  // Decodes the handwritten bytes rather than the encoder's, so a mistake shared by encoder and
  // decoder cannot cancel out.
  const JournalReading reading = DecodeJournal(spelled + failed + finished + undone);
  ASSERT_TRUE(reading.ok()) << reading.problem;
  EXPECT_EQ(reading.run.time_ns, 0x0102030405060708);
  EXPECT_EQ(reading.run.pid, 0x11);
  EXPECT_EQ(reading.run.folder_device, 0x22u);
  EXPECT_EQ(reading.run.folder_inode, 0x33u);
  EXPECT_EQ(reading.run.folder, "/f");
  ASSERT_EQ(reading.run.renames.size(), 2u);
  EXPECT_EQ(reading.run.renames[1].old_name, "cc.gif");
  EXPECT_EQ(reading.run.renames[1].new_name, "d-2.gif");
  EXPECT_THAT(reading.run.failed, ElementsAre(1u));
  EXPECT_TRUE(reading.run.finished && reading.run.complete && reading.run.undone);
}

// Journals written by earlier builds must still check out: the checksum is
// the standard CRC-32, whatever the length, the alignment or the chaining.
TEST(Journal, ChecksumIsTheStandardCrc32) {
  EXPECT_EQ(Crc32(""), 0u);
  // The usual check value for CRC-32.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);

  // A byte at a time, straight from the polynomial.
  const auto reference = [](std::string_view bytes, std::uint32_t crc) {
    // The complement here undoes the one made on return, which is what lets an earlier checksum be
    // passed in and carried on.
    crc = ~crc;
    for (const char byte : bytes) {
      crc ^= static_cast<unsigned char>(byte);
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
  };
  std::string bytes;
  for (int i = 0; i < 80; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  // Nine starting offsets cover each position within an 8-byte word, and the lengths run from
  // nothing to the end of the buffer, so code working on several bytes at once meets its uneven
  // heads and tails.
  for (std::size_t from = 0; from < 9; ++from) {
    for (std::size_t length = 0; from + length <= bytes.size(); ++length) {
      const std::string_view part = std::string_view(bytes).substr(from, length);
      ASSERT_EQ(Crc32(part), reference(part, 0)) << from << "+" << length;
      // For lengths below 3 the cut is 0, which also checks chaining from the checksum of an empty
      // part.
      const std::size_t cut = length / 3;
      ASSERT_EQ(Crc32(part.substr(cut), Crc32(part.substr(0, cut))), reference(part, 0))
          << from << "+" << length << " chained at " << cut;
    }
  }
}

TEST(Journal, HeaderAloneReadsFromTheStartOfTheFile) {
  const std::string plan = Plan(kHostile);
  // The header ends at byte 82 here, and byte 200 falls inside the third rename. Read in full,
  // such a cut would be damage; the true asks for the header only, so the number of renames comes
  // from its count, not from the records.
  const JournalReading reading = DecodeJournal(std::string_view(plan).substr(0, 200), true);
  ASSERT_TRUE(reading.ok()) << reading.problem;
  EXPECT_EQ(reading.run.folder, Header().folder);
  EXPECT_EQ(reading.run.planned, kHostile.size());
}

using MemoryFolder = kestrova::testing::MemoryFolderView;

// Finished and complete are set together: true stands for a run that reached its end, false for
// one cut short. The indexes in failed point into renames.
JournalRun RunOf(std::vector<PlannedRename> renames, bool complete,
                 std::vector<std::uint64_t> failed = {}) {
  JournalRun run = Header();
  run.renames = std::move(renames);
  run.finished = complete;
  run.complete = complete;
  run.failed = std::move(failed);
  return run;
}

// The part of an undo step that the tables spell out, with equality so that whole lists can be
// compared in order.
struct Step {
  UndoStep::Action action;
  std::size_t index;
  bool operator==(const Step&) const = default;
};

std::vector<Step> Steps(const UndoPlan& plan) {
  std::vector<Step> steps;
  for (const UndoStep& step : plan.steps) steps.push_back({step.action, step.index});
  return steps;
}

// RenameBack gives a file its old name again; DropNewName only removes the new name, for a file
// that still has its old one.
constexpr auto kBack = UndoStep::Action::RenameBack;
constexpr auto kDrop = UndoStep::Action::DropNewName;

const std::vector<PlannedRename> kAbc = {
    {"a.txt", "A-000.txt"}, {"b.txt", "A-001.txt"}, {"c.txt", "A-002.txt"}};

struct PlanCase {
  const char* what;
  JournalRun run;
  // Names mapped to file numbers. Two names with the same number are links to one file, the state
  // left when a rename stops between link and unlink.
  std::map<std::string, std::uint64_t> folder;
  std::vector<Step> steps;
  std::vector<std::string> skipped;  // "new→old:reason"
};

TEST(UndoPlan, ReadsWhatWasDoneFromTheFolder) {
  // Steps and skips come last rename first. In the final case aaa-001.txt must go back to b.txt
  // before aaa-000.txt can take the name aaa-001.txt; checked against the untouched folder, that
  // name would look taken. If the old name exists and the new one is gone, the pair needs nothing
  // and is not reported. If both are gone it is NotFound, and if both exist as different files it
  // is TargetExists.
  const PlanCase cases[] = {
      {"complete run: all back, last first",
       RunOf(kAbc, true),
       {{"A-000.txt", 1}, {"A-001.txt", 2}, {"A-002.txt", 3}},
       {{kBack, 2}, {kBack, 1}, {kBack, 0}},
       {}},
      {"cut short after two renames",
       RunOf(kAbc, false),
       {{"A-000.txt", 1}, {"A-001.txt", 2}, {"c.txt", 3}},
       {{kBack, 1}, {kBack, 0}},
       {}},
      {"cut between link and unlink: the new name only goes",
       RunOf(kAbc, false),
       {{"A-000.txt", 1}, {"b.txt", 2}, {"A-001.txt", 2}, {"c.txt", 3}},
       {{kDrop, 1}, {kBack, 0}},
       {}},
      {"a failed rename is left alone even when its new name is someone else's",
       RunOf(kAbc, true, {0}),
       {{"A-000.txt", 9}, {"A-001.txt", 2}, {"A-002.txt", 3}},
       {{kBack, 2}, {kBack, 1}},
       {}},
      {"old name taken again and new name gone are reported",
       RunOf(kAbc, true),
       {{"a.txt", 7}, {"A-000.txt", 1}, {"A-002.txt", 3}},
       {{kBack, 2}},
       {"A-001.txt→b.txt:NotFound", "A-000.txt→a.txt:TargetExists"}},
      // An undo stopped by a failure is not marked done; the second try
      // finds the pairs it put back under their old names and leaves them.
      {"a second undo after one that failed part way: what is back stays",
       RunOf(kAbc, true),
       {{"a.txt", 1}, {"b.txt", 2}, {"A-000.txt", 9}, {"A-002.txt", 3}},
       {{kBack, 2}},
       {"A-000.txt→a.txt:TargetExists"}},
      {"a camera renumber: each old name is the next file's new name but for its letter case",
       RunOf({{"IMG_001.JPG", "IMG_000.jpg"},
              {"IMG_002.JPG", "IMG_001.jpg"},
              {"IMG_003.JPG", "IMG_002.jpg"}},
             true),
       {{"IMG_000.jpg", 1}, {"IMG_001.jpg", 2}, {"IMG_002.jpg", 3}},
       {{kBack, 2}, {kBack, 1}, {kBack, 0}},
       {}},
      {"two names of different files are not a link pair",
       RunOf(kAbc, false),
       {{"A-000.txt", 1}, {"b.txt", 7}, {"A-001.txt", 2}, {"c.txt", 3}},
       {{kBack, 0}},
       {"A-001.txt→b.txt:TargetExists"}},
      {"each step sees the names the later renames give back",
       RunOf({{"aaa-001.txt", "aaa-000.txt"}, {"b.txt", "aaa-001.txt"}}, true),
       {{"aaa-000.txt", 1}, {"aaa-001.txt", 2}},
       {{kBack, 1}, {kBack, 0}},
       {}},
  };
  for (const PlanCase& c : cases) {
    MemoryFolder folder(c.folder);
    const UndoPlan plan = PlanUndo(c.run, folder);
    EXPECT_EQ(Steps(plan), c.steps) << c.what;
    std::vector<std::string> skipped;
    for (const FailedRename& f : plan.skipped) {
      // Seen from the undo, the name to change is the one the run gave, so old_name here is the
      // journal's new name.
      skipped.push_back(f.old_name + "→" + f.new_name + ":" +
                        (f.result.error == RenameError::NotFound ? "NotFound" : "TargetExists"));
    }
    EXPECT_EQ(skipped, c.skipped) << c.what;
    std::size_t back = 0;
    // Dropped names do not count as renamed back: the case cut between link and unlink has two
    // steps but a count of 1.
    for (const Step& s : c.steps) back += s.action == kBack;
    EXPECT_EQ(plan.renames_back, back) << c.what;
  }
}

TEST(UndoTexts, QuestionReportAndSummary) {
  EXPECT_EQ(UndoQuestion(3), "撤销上次更名吗？3 个文件将改回原名。");
  // The file's present name comes first and the name it could not get back second, in the order
  // the report prints them.
  const FailedRename failures[] = {{"A-000.txt", "a.txt", {RenameError::TargetExists, {}}}};
  EXPECT_EQ(UndoFailureReport(failures),
            "有 1 个文件未能改回原名 !\nA-000.txt → a.txt：目标文件已存在");
  // With no failures the second clause is left out altogether.
  EXPECT_EQ(UndoSummary(5, 0), "已改回 5 个文件");
  EXPECT_EQ(UndoSummary(5, 2), "已改回 5 个文件，2 个文件未能改回原名");
}

}  // namespace
}  // namespace kestrova::engine
