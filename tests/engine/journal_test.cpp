/*
 * Checks the journal's bytes and the undo that is planned from them. A run is encoded as a plan
 * (header, one record per rename, end record) with marks appended behind it for failures, the
 * finish and an undo; decoding gives back the run, or a problem when the plan is damaged. The
 * second half skips the bytes: it builds runs directly, sets a folder in memory beside them and
 * compares the steps and skipped pairs that PlanUndo derives from the two. Damage is judged
 * differently in the two parts of the file: in the plan it makes the journal unreadable, while a
 * torn last mark is merely dropped.
 */
#include "engine/journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/undo.h"
#include "support/journal_bytes.h"
#include "support/journal_in_memory.h"
#include "support/memory_folder_view.h"

namespace kestrova::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each field gets a value of its own, so that a field lost or swapped in the encoding shows up.
// The folder holds a line break and a byte that is not valid UTF-8, because a path is kept as
// bytes and not as text.
JournalRun Header() {
  JournalRun header;
  header.folder = "/home/用户/照片\n\xff";
  header.folder_id = {2049, 77};
  header.volume = "fsid:0123456789abcdef";
  header.numbers_kept = true;
  header.time_ns = 1700000000123456789;
  header.pid = 4242;
  return header;
}

// Names that a format based on lines, separators or valid UTF-8 would spoil. The first entry alone
// carries an identity, with a negative modified time, so the default identity has to survive the
// round trip as well. Several tests count on there being four renames, with indexes 0 to 3.
const std::vector<PlannedRename> kHostile = {
    {"line\nbreak.txt",
     "aaa-000.txt",
     {FileIdentity::Kind::Regular, 0x0102030405060708, 99, -5, 1700000000000000001}},
    {"bad-\xff\xfe-utf8.txt", "aaa-001.txt"},
    {std::string(251, 'x') + ".txt", std::string(251, 'y') + ".txt"},  // 255 bytes each
    {"\t \r.txt", "名字-002.txt"},
};

// The complete plan, up to and including its end record, without marks; tests append the marks
// they need, since a mark has its place behind the end record.
std::string Plan(const std::vector<PlannedRename>& renames) {
  return kestrova::testing::EncodedPlan(Header(), renames);
}

using kestrova::testing::DecodeJournal;
using kestrova::testing::GivenRenames;
using kestrova::testing::RenamesOf;

TEST(Journal, RoundTripKeepsEveryByteOfNamesAndFolder) {
  // The failure mark names a rename by its index from 0, so 1 is the second rename; the 1 in the
  // finished mark is a count of failures. The two are checked apart below, as failed and
  // failed_count.
  const std::string bytes =
      Plan(kHostile) + EncodeFailed(1) + EncodeFinished(1, true) + EncodeUndone(3);
  const JournalReading reading = DecodeJournal(bytes);
  ASSERT_TRUE(reading.ok()) << reading.problem;
  const JournalRun& run = reading.run;
  EXPECT_EQ(run.folder, Header().folder);
  EXPECT_EQ(run.folder_id, (FolderId{2049, 77}));
  EXPECT_EQ(run.volume, Header().volume);
  EXPECT_TRUE(run.numbers_kept);
  EXPECT_EQ(run.time_ns, Header().time_ns);
  EXPECT_EQ(run.pid, 4242);
  // The decoded run holds where the renames are (rename_at) and not their names, so reading the
  // names takes the same bytes again.
  const std::vector<PlannedRename> renames = RenamesOf(bytes, reading);
  ASSERT_EQ(renames.size(), kHostile.size());
  for (std::size_t i = 0; i < kHostile.size(); ++i) {
    EXPECT_EQ(renames[i].old_name, kHostile[i].old_name);
    EXPECT_EQ(renames[i].new_name, kHostile[i].new_name);
    EXPECT_EQ(renames[i].identity, kHostile[i].identity);
  }
  EXPECT_THAT(run.failed, ElementsAre(1u));
  EXPECT_TRUE(run.finished);
  EXPECT_TRUE(run.complete);
  EXPECT_EQ(run.failed_count, 1u);
  EXPECT_TRUE(run.undone);
}

TEST(Journal, APlanWithoutMarksIsARunStillGoingOrCutShort) {
  const JournalReading reading = DecodeJournal(Plan(kHostile));
  ASSERT_TRUE(reading.ok()) << reading.problem;
  EXPECT_FALSE(reading.run.finished);
  EXPECT_FALSE(reading.run.undone);
  // One entry per rename is there even without a finished mark, which is what lets an undo look at
  // a run that was cut short.
  EXPECT_EQ(reading.run.rename_at.size(), kHostile.size());
}

// Every prefix that stops before the end record is damaged, at a record's
// boundary or in its middle. Past it the plan is whole: a mark torn there (a
// power cut, a full disk) ends the marks, and the run reads as not finished,
// so that it can still be undone.
TEST(Journal, EveryTruncationIsDetected) {
  const std::string plan = Plan(kHostile);
  // Where the plan's records after its header start: a plan is written in
  // whole records, so a cut between two writes falls on one of them.
  std::set<std::size_t> boundaries;
  std::string start;
  // Encoding the plan again record by record gives the cut points: the sizes before each of the
  // four renames and after the last, five in all. The end record is not added here, so plan.size()
  // is not among them; a cut there loses nothing of the plan.
  EncodePlanStart(start, Header(), kHostile.size());
  for (const PlannedRename& rename : kHostile) {
    boundaries.insert(start.size());
    EncodeRename(start, rename.old_name, rename.new_name, rename.identity);
  }
  boundaries.insert(start.size());
  const std::string whole = plan + EncodeFailed(2) + EncodeFinished(1, true);
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const JournalReading reading = DecodeJournal(std::string_view(whole).substr(0, length));
    // With the end record in place the plan reads, however little of the marks follows it. One
    // byte less and the reading fails, although the four renames themselves are whole.
    EXPECT_EQ(reading.ok(), length >= plan.size()) << "cut at " << length;
    // Cut inside the plan, between two of its records: torn while written.
    EXPECT_EQ(reading.torn_plan, boundaries.contains(length)) << "cut at " << length;
    if (reading.ok()) {
      EXPECT_FALSE(reading.run.finished) << "cut at " << length;
      // A failure mark takes 17 bytes: kind 1, length 4, index 8, checksum 4. It therefore counts
      // from plan.size() + 17 on, and with 16 of its bytes there the list of failures is still
      // empty.
      EXPECT_EQ(reading.run.failed.size(), length >= plan.size() + EncodeFailed(2).size() ? 1u : 0u)
          << "cut at " << length;
    }
  }
  // The loop ends one byte short of the whole, so the uncut bytes are read here: the finished mark
  // counts as soon as its last byte is there.
  EXPECT_TRUE(DecodeJournal(whole).run.finished);
}

// In the plan every changed byte is damage; in a mark it ends the marks.
TEST(Journal, EveryChangedByteIsDetected) {
  const std::string plan = Plan(kHostile);
  const std::string whole = plan + EncodeFinished(0, true);
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    // Flipping one bit changes a byte whatever its value was. In the mark it turns the kind F into
    // f, and the low length byte 9 (0x09) into 41 (0x29), more than the bytes that are left.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    const JournalReading reading = DecodeJournal(damaged);
    if (at < plan.size()) {
      EXPECT_FALSE(reading.ok()) << "byte " << at;
      EXPECT_FALSE(reading.torn_plan) << "byte " << at << ": damage is not a plan cut short";
    } else {
      ASSERT_TRUE(reading.ok()) << "byte " << at << ": " << reading.problem;
      EXPECT_FALSE(reading.run.finished) << "byte " << at;
    }
  }
}

TEST(Journal, MarksOutOfOrderAreDamage) {
  const std::string plan = Plan(kHostile);
  // A failure belongs before the finished and undone marks, so it is refused behind either. The
  // third tail names index 4, one past the last of the four renames.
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
    // In the last tail the second finished mark even says something else, incomplete, and comes
    // after the undone mark. The journal must still read; which of the two values of complete wins
    // is left open here.
    const JournalReading twice = DecodeJournal(plan + tail);
    ASSERT_TRUE(twice.ok()) << twice.problem;
    EXPECT_TRUE(twice.run.finished);
  }
  // A torn last mark ends the marks, keeping those before them; more bytes
  // than a mark after the last whole one are no torn mark: the file is
  // larger than its records.
  const std::string finished = EncodeFinished(0, true);
  // The finished mark loses one byte of its checksum, 17 of 18 bytes being left. The run then
  // reads as unfinished, but the whole failure mark in front of it still counts.
  const JournalReading torn =
      DecodeJournal(plan + EncodeFailed(0) + finished.substr(0, finished.size() - 1));
  ASSERT_TRUE(torn.ok()) << torn.problem;
  EXPECT_FALSE(torn.run.finished);
  EXPECT_THAT(torn.run.failed, ElementsAre(0u));
  // What follows the finished mark is longer than a mark in both of these: a second plan, then
  // 4096 zero bytes. Neither may pass for a torn mark, or data of another kind would be silently
  // ignored.
  EXPECT_FALSE(DecodeJournal(plan + finished + plan).ok());
  EXPECT_FALSE(DecodeJournal(plan + finished + std::string(4096, '\0')).ok());
  // A failure mark for each rename at most.
  std::string repeated = plan;
  // The <= is meant: it gives five marks for four renames. Index 0 is in range, so it is the
  // repetition that has to be refused.
  for (std::size_t i = 0; i <= kHostile.size(); ++i) repeated += EncodeFailed(0);
  EXPECT_FALSE(DecodeJournal(repeated).ok());
}

// Runs written by earlier builds must still read: each record's bytes
// spelled out by hand, its checksum (tested below) over all before it. The
// first version is read as it was written; the second is what runs write now.
TEST(Journal, RecordsKeepTheirLayout) {
  using namespace std::string_literals;
  // Closes a record with its checksum, low byte first: 0xCBF43926 would be stored as 26 39 F4 CB.
  // The checksum is taken before the loop adds to bytes, so it does not cover itself.
  const auto framed = [](std::string bytes) {
    const std::uint32_t crc = Crc32(bytes);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
    return bytes;
  };
  // An eight-byte number, low byte first, for values that fit in one char.
  const auto u64 = [](char low) { return std::string(1, low) + std::string(7, '\0'); };
  // A record is a kind letter, a four-byte length and the payload, then the checksum. The length
  // counts the payload alone, 8 here for one number.
  const std::string failed = framed("X\x08\0\0\0"s + u64(1));
  const std::string finished = framed("F\x09\0\0\0"s + u64(1) + "\x01");
  const std::string undone = framed("U\x08\0\0\0"s + u64(0x33));
  EXPECT_EQ(EncodeFailed(1), failed);
  EXPECT_EQ(EncodeFinished(1, true), finished);
  // The s suffix matters: a plain "\0" would be taken as an empty C string, and the byte for
  // incomplete would be missing from the nine that the length promises.
  EXPECT_EQ(EncodeFinished(1, false), framed("F\x09\0\0\0"s + u64(1) + "\0"s));
  EXPECT_EQ(EncodeUndone(0x33), undone);

  // The header's length 0x2a is 42: five numbers of 8 bytes (time, process, the two parts of the
  // folder's id, count of renames) and the 2 bytes of "/f". A rename stores just the old name's
  // length, and the new name is what remains: 0x10 is 16, or 4 + 5 for "a.jpg" + 7 for "b-1.jpg".
  const std::string version1 = "KSTRVJNL\x01\0\0\0"s +
                               framed("H\x2a\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01"s + u64(0x11) +
                                      u64(0x22) + u64(0x33) + u64(2) + "/f") +
                               framed("P\x10\0\0\0\x05\0\0\0a.jpgb-1.jpg"s) +
                               framed("P\x11\0\0\0\x06\0\0\0cc.gifd-2.gif"s) +
                               framed("E\x08\0\0\0"s + u64(2));
  // Kind, number, size, modified and born time before the names.
  const std::string identity = "\x01"s + u64(0x44) + u64(0x55) + u64(0x66) + u64(0x77);
  // Version 2 adds to the header a byte for numbers_kept and the volume with its length: 40 + 1 +
  // 4 + 2 + 2 is 49, or 0x31. Each rename gains the 33 bytes of the identity in front of its
  // names, so the first one grows from 16 to 49 and the second from 17 to 50 (0x32).
  const std::string version2 =
      "KSTRVJNL\x02\0\0\0"s +
      framed("H\x31\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01"s + u64(0x11) + u64(0x22) + u64(0x33) +
             u64(2) + "\x01" + "\x02\0\0\0"s + "v1" + "/f") +
      framed("P\x31\0\0\0"s + identity + "\x05\0\0\0a.jpgb-1.jpg"s) +
      framed("P\x32\0\0\0"s + identity + "\x06\0\0\0cc.gifd-2.gif"s) +
      framed("E\x08\0\0\0"s + u64(2));

  JournalRun header;
  // The same values as in the bytes above. This one has eight different bytes, so a wrong byte
  // order cannot go unnoticed; in the file it starts with 08 and ends with 01.
  header.time_ns = 0x0102030405060708;
  header.pid = 0x11;
  header.folder_id = {0x22, 0x33};
  header.volume = "v1";
  header.numbers_kept = true;
  header.folder = "/f";
  const FileIdentity file{FileIdentity::Kind::Regular, 0x44, 0x55, 0x66, 0x77};
  const std::vector<PlannedRename> renames = {{"a.jpg", "b-1.jpg", file},
                                              {"cc.gif", "d-2.gif", file}};
  EXPECT_EQ(kestrova::testing::EncodedPlan(header, renames), version2);

  // Both versions take the same marks and go through the same checks. What version 1 has no room
  // for must read as its default: no volume, numbers not kept, an empty identity.
  for (const std::string& plan : {version1, version2}) {
    const bool second = plan == version2;
    SCOPED_TRACE(second ? "version 2" : "version 1");
    const std::string bytes = plan + failed + finished + undone;
    const JournalReading reading = DecodeJournal(bytes);
    ASSERT_TRUE(reading.ok()) << reading.problem;
    EXPECT_EQ(reading.run.identifies_files(), second);
    EXPECT_EQ(reading.run.time_ns, 0x0102030405060708);
    EXPECT_EQ(reading.run.pid, 0x11);
    EXPECT_EQ(reading.run.folder_id, (FolderId{0x22, 0x33}));
    EXPECT_EQ(reading.run.volume, second ? "v1" : "");
    EXPECT_EQ(reading.run.numbers_kept, second);
    EXPECT_EQ(reading.run.folder, "/f");
    const std::vector<PlannedRename> read = RenamesOf(bytes, reading);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].old_name, "cc.gif");
    EXPECT_EQ(read[1].new_name, "d-2.gif");
    EXPECT_EQ(read[1].identity, second ? file : FileIdentity{});
    EXPECT_THAT(reading.run.failed, ElementsAre(1u));
    EXPECT_TRUE(reading.run.finished && reading.run.complete && reading.run.undone);
  }
  // The helper that writes an earlier build's plan is held to the hand-made bytes too. It gets the
  // full header, and the volume and numbers_kept must not reach the output.
  EXPECT_EQ(kestrova::testing::EncodedPlanOfEarlierBuild(
                header, {{"a.jpg", "b-1.jpg"}, {"cc.gif", "d-2.gif"}}),
            version1);
}

// Journals written by earlier builds must still check out: the checksum is
// the standard CRC-32, whatever the length, the alignment or the chaining.
TEST(Journal, ChecksumIsTheStandardCrc32) {
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);

  // A byte at a time, straight from the polynomial.
  const auto reference = [](std::string_view bytes, std::uint32_t crc) {
    crc = ~crc;
    for (const char byte : bytes) {
      crc ^= static_cast<unsigned char>(byte);
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
  };
  std::string bytes;
  // The factor 37 is odd, so the 80 bytes all differ, and a byte skipped or read twice does not
  // hide behind an equal neighbour. Values above 255 wrap: for i = 7 the sum 270 becomes 14.
  for (int i = 0; i < 80; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  // Nine starting points in a row cover every alignment to eight bytes, and the lengths from 0 up
  // cover the short heads and tails that a routine working on larger blocks has to treat apart.
  for (std::size_t from = 0; from < 9; ++from) {
    for (std::size_t length = 0; from + length <= bytes.size(); ++length) {
      const std::string_view part = std::string_view(bytes).substr(from, length);
      ASSERT_EQ(Crc32(part), reference(part, 0)) << from << "+" << length;
      // For lengths below 3 the cut is 0, so an empty first part is chained as well and must
      // change nothing. For 80 bytes the parts are 26 and 54 long.
      const std::size_t cut = length / 3;
      ASSERT_EQ(Crc32(part.substr(cut), Crc32(part.substr(0, cut))), reference(part, 0))
          << from << "+" << length << " chained at " << cut;
    }
  }
}

TEST(Journal, HeaderAloneReadsFromTheStartOfTheFile) {
  const std::string plan = Plan(kHostile);
  // The header ends at byte 108 and the first rename at 179, so 200 bytes stop inside the second
  // rename. Read as a full plan that would be damage; the second argument asks for the header
  // alone.
  const JournalReading reading = DecodeJournal(std::string_view(plan).substr(0, 200), true);
  ASSERT_TRUE(reading.ok()) << reading.problem;
  EXPECT_EQ(reading.run.folder, Header().folder);
  // The count stands in the header, so it is known before the renames are read.
  EXPECT_EQ(reading.run.planned, kHostile.size());
}

using MemoryFolder = kestrova::testing::MemoryFolderView;

// The names travel beside the run, as the run itself has no place for them.
struct RunAndRenames {
  JournalRun run;
  std::vector<PlannedRename> renames;
};

// A run as an earlier build journaled it: its names alone.
RunAndRenames RunOf(std::vector<PlannedRename> renames, bool complete,
                    std::vector<std::uint64_t> failed = {}) {
  // The complete flag sets both finished and complete, so false stands for a run cut short.
  // Version 1 makes the run one that does not identify its files, and planned is taken before the
  // renames are moved away.
  JournalRun run = Header();
  run.version = 1;
  run.planned = renames.size();
  run.finished = complete;
  run.complete = complete;
  run.failed = std::move(failed);
  return {std::move(run), std::move(renames)};
}

// A run of today, on a volume that keeps numbers or not: pair i renamed
// the regular file numbered i + 1, of ten bytes, last changed at time 100.
RunAndRenames RunOfFiles(std::vector<PlannedRename> renames, bool complete, bool numbers_kept) {
  RunAndRenames made = RunOf(std::move(renames), complete);
  made.run.version = kJournalVersion;
  made.run.numbers_kept = numbers_kept;
  // The numbers 1, 2 and 3 are those the cases below give to the files in their folders, so an
  // unchanged file matches without further ado.
  for (std::size_t i = 0; i < made.renames.size(); ++i)
    made.renames[i].identity = {FileIdentity::Kind::Regular, i + 1, 10, 100, 7};
  return made;
}

// What a case compares of an UndoStep: the action and the index of the rename in the run, counted
// from 0.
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

// The first takes a file from its new name to its old one. The second removes the new name and
// leaves the old one alone, for a rename that was stopped while both names were there.
constexpr auto kBack = UndoStep::Action::RenameBack;
constexpr auto kDrop = UndoStep::Action::DropNewName;

const std::vector<PlannedRename> kAbc = {
    {"a.txt", "A-000.txt"}, {"b.txt", "A-001.txt"}, {"c.txt", "A-002.txt"}};

struct PlanCase {
  const char* what;
  RunAndRenames run;
  // File name to file number. One number under two names stands for two links to the same file,
  // the state between link and unlink.
  std::map<std::string, std::uint64_t> folder;
  std::vector<Step> steps;
  std::vector<std::string> skipped;  // "new→old:reason"
  // What the folder's files are now, where they are not as the run left them.
  std::map<std::uint64_t, FileIdentity> identities = {};
};

// The defaults are what RunOfFiles records, so Regular(2) is the second file just as the run left
// it, and a case spells out just what differs.
FileIdentity Regular(std::uint64_t number, std::uint64_t size = 10, std::int64_t modified = 100) {
  return {FileIdentity::Kind::Regular, number, size, modified, 7};
}

// The undo goes from the last rename to the first, since a later one may have taken a name that an
// earlier one gave up. After aaa-001 to aaa-000 and b to aaa-001, b must get its name back first,
// or aaa-001 would still be taken. A rename marked as failed yields neither a step nor a skipped
// pair, and nor does one whose new name is gone while its file is back under the old name; with
// both names gone it is NotFound.
TEST(UndoPlan, ReadsWhatWasDoneFromTheFolder) {
  // Where numbers are kept, number, kind and birth time decide, so an edited file of 4096 bytes
  // goes back but one born at 42 instead of 7 does not. Where they are not, the size must be the
  // same, and the modified time either the same or not much before the run's start: 2.999999999
  // seconds before it passes, 3.000000001 does not.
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
      // Today's runs tell their files from others under the same names.
      {"a run's own files go back, each as the run left it",
       RunOfFiles(kAbc, true, true),
       {{"A-000.txt", 1}, {"A-001.txt", 2}, {"A-002.txt", 3}},
       {{kBack, 2}, {kBack, 1}, {kBack, 0}},
       {},
       {{1, Regular(1)}, {2, Regular(2)}, {3, Regular(3)}}},
      {"another file made under a new name is left where it is",
       RunOfFiles(kAbc, true, true),
       {{"A-000.txt", 1}, {"A-001.txt", 7}, {"A-002.txt", 3}},
       {{kBack, 2}, {kBack, 0}},
       {"A-001.txt→b.txt:NotTheRunsFile"},
       {{1, Regular(1)}, {7, Regular(7)}, {3, Regular(3)}}},
      {"a link put under a new name is not the run's file",
       RunOfFiles(kAbc, true, true),
       {{"A-000.txt", 1}, {"A-001.txt", 2}, {"A-002.txt", 3}},
       {{kBack, 2}, {kBack, 0}},
       {"A-001.txt→b.txt:NotTheRunsFile"},
       {{1, Regular(1)}, {2, {FileIdentity::Kind::Link, 2, 10, 100, 7}}, {3, Regular(3)}}},
      {"a file edited in place since keeps its number and goes back",
       RunOfFiles(kAbc, true, true),
       {{"A-000.txt", 1}, {"A-001.txt", 2}, {"A-002.txt", 3}},
       {{kBack, 2}, {kBack, 1}, {kBack, 0}},
       {},
       {{1, Regular(1)}, {2, Regular(2, 4096, 555)}, {3, Regular(3)}}},
      {"a number given again to a file made since is told by its birth time",
       RunOfFiles(kAbc, true, true),
       {{"A-000.txt", 1}, {"A-001.txt", 2}, {"A-002.txt", 3}},
       {{kBack, 2}, {kBack, 0}},
       {"A-001.txt→b.txt:NotTheRunsFile"},
       {{1, Regular(1)}, {2, {FileIdentity::Kind::Regular, 2, 10, 100, 42}}, {3, Regular(3)}}},
      {"a card put back: numbers given anew, size and time the same",
       RunOfFiles(kAbc, true, false),
       {{"A-000.txt", 1}, {"A-001.txt", 2}, {"A-002.txt", 3}},
       {{kBack, 2}, {kBack, 1}, {kBack, 0}},
       {},
       {{1, Regular(71)}, {2, Regular(72)}, {3, Regular(73)}}},
      // fusefat gives a file it renames the time of the rename, to FAT's two
      // seconds, from a clock that may be a tick behind the run's.
      {"files given the time of their rename, since the run began: still the run's",
       RunOfFiles(kAbc, true, false),
       {{"A-000.txt", 1}, {"A-001.txt", 2}, {"A-002.txt", 3}},
       {{kBack, 2}, {kBack, 1}, {kBack, 0}},
       {},
       {{1, Regular(71, 10, Header().time_ns - 2'999'999'999)},
        {2, Regular(72, 10, Header().time_ns + 1'000'000)},
        {3, Regular(73, 10, Header().time_ns + 60'000'000'000)}}},
      {"changed since the run began but of another size, or changed before it: not the run's",
       RunOfFiles(kAbc, true, false),
       {{"A-000.txt", 1}, {"A-001.txt", 2}, {"A-002.txt", 3}},
       {{kBack, 1}},
       {"A-002.txt→c.txt:NotTheRunsFile", "A-000.txt→a.txt:NotTheRunsFile"},
       {{1, Regular(71, 10, Header().time_ns - 3'000'000'001)},
        {2, Regular(72, 10, Header().time_ns + 1'000'000)},
        {3, Regular(73, 11, Header().time_ns + 1'000'000)}}},
      {"another card at the same path: none of its files is the run's",
       RunOfFiles(kAbc, true, false),
       {{"A-000.txt", 1}, {"A-001.txt", 2}, {"A-002.txt", 3}},
       {},
       {"A-002.txt→c.txt:NotTheRunsFile", "A-001.txt→b.txt:NotTheRunsFile",
        "A-000.txt→a.txt:NotTheRunsFile"},
       {{1, Regular(1, 20)}, {2, Regular(2, 10, 300)}, {3, Regular(3, 30)}}},
      {"the empty file a run cut short made to hold a new name goes, its file keeping its name",
       RunOfFiles(kAbc, false, false),
       {{"A-000.txt", 1}, {"b.txt", 2}, {"A-001.txt", 8}, {"c.txt", 3}},
       {{kDrop, 1}, {kBack, 0}},
       {},
       {{1, Regular(1)},
        {2, Regular(2)},
        {8, Regular(8, 0, Header().time_ns + 5)},
        {3, Regular(3)}}},
      {"an empty file older than the run is no placeholder of it",
       RunOfFiles(kAbc, false, false),
       {{"A-000.txt", 1}, {"b.txt", 2}, {"A-001.txt", 8}, {"c.txt", 3}},
       {{kBack, 0}},
       {"A-001.txt→b.txt:TargetExists"},
       {{1, Regular(1)}, {2, Regular(2)}, {8, Regular(8, 0, 100)}, {3, Regular(3)}}},
  };
  for (const PlanCase& c : cases) {
    MemoryFolder folder(c.folder);
    folder.identities = c.identities;
    GivenRenames renames(c.run.renames);
    const UndoPlan plan = PlanUndo(c.run.run, renames, folder);
    EXPECT_EQ(Steps(plan), c.steps) << c.what;
    std::vector<std::string> skipped;
    plan.skipped.ForEach([&](SkippedPair pair) {
      // A skipped pair carries an index and no names; these are read again from the renames, which
      // can fail and then gives no value.
      const std::optional<FailedRename> f = SkippedRename(pair, renames);
      if (!f) {
        ADD_FAILURE() << c.what << ": skipped pair " << pair.index << " not read back";
        return false;
      }
      const FileError error = f->result.error;
      // Seen from the undo, the old name is the one the run gave, so the text reads from the run's
      // new name to its original one. An error other than the two named here comes out as
      // TargetExists, so a case for a further kind needs a branch of its own.
      skipped.push_back(f->old_name + "→" + f->new_name + ":" +
                        (error == FileError::NotFound         ? "NotFound"
                         : error == FileError::NotTheRunsFile ? "NotTheRunsFile"
                                                              : "TargetExists"));
      return true;
    });
    EXPECT_EQ(skipped, c.skipped) << c.what;
    EXPECT_EQ(plan.skipped.size(), c.skipped.size()) << c.what;
    std::size_t back = 0;
    // Dropped names are not counted: the steps drop 1 and back 0 give one rename back.
    for (const Step& s : c.steps) back += s.action == kBack;
    EXPECT_EQ(plan.renames_back, back) << c.what;
    // True when there is nothing to do because the files are not the run's, as with another card
    // at the same path. Looking at the last skipped pair is enough while the one case without
    // steps has the same reason for its three pairs.
    EXPECT_EQ(plan.NoneIsTheRuns(),
              c.steps.empty() && !c.skipped.empty() && c.skipped.back().ends_with("NotTheRunsFile"))
        << c.what;
  }
}

// The texts are compared whole, spaces and punctuation included. The failure is given from the
// undo's side, the run's new name first, and the summary leaves out its second half when the count
// of failures is 0.
TEST(UndoTexts, QuestionReportAndSummary) {
  EXPECT_EQ(UndoQuestion(3), "撤销上次更名吗？3 个文件将改回原名。");
  const FailedRename failures[] = {{"A-000.txt", "a.txt", {FileError::TargetExists, {}}}};
  EXPECT_EQ(UndoFailureReport(failures),
            "有 1 个文件未能改回原名 !\nA-000.txt → a.txt：目标文件已存在");
  EXPECT_EQ(UndoSummary(5, 0), "已改回 5 个文件");
  EXPECT_EQ(UndoSummary(5, 2), "已改回 5 个文件，2 个文件未能改回原名");
}

}  // namespace
}  // namespace kestrova::engine
