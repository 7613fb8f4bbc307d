#include "engine/journal.h"

#include <array>
#include <cstdint>
#include <functional>

namespace kestrova::engine {
namespace {

enum RecordType : char {
  kHeader = 'H',
  kRename = 'P',
  kPlanEnd = 'E',
  kFailed = 'X',
  kFinished = 'F',
  kUndone = 'U',
};

constexpr std::size_t kFrame = 1 + 4 + 4;  // type, length, CRC
constexpr std::size_t kHeaderFixed = 8 * 5;
// A header names one folder; anything longer than a path can be is damage.
constexpr std::uint32_t kMaxHeaderPayload = kHeaderFixed + 65536;

// Eight tables, so that the checksum takes eight bytes a step: a run's plan
// is checked as it is written, before the first rename, and a byte at a time
// cost about as much as writing and flushing it.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::size_t t = 1; t < tables.size(); ++t) {
    for (std::size_t i = 0; i < 256; ++i)
      tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
  }
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

template <typename Unsigned>
void PutLittleEndian(std::string& out, Unsigned value) {
  std::array<char, sizeof(Unsigned)> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  out.append(bytes.data(), bytes.size());
}
void PutU32(std::string& out, std::uint32_t value) {
  PutLittleEndian(out, value);
}
void PutU64(std::string& out, std::uint64_t value) {
  PutLittleEndian(out, value);
}
std::uint64_t GetLittleEndian(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// Frames one record in place: the payload is appended by `fill`.
template <typename Fill>
void PutRecord(std::string& out, RecordType type, Fill&& fill) {
  const std::size_t start = out.size();
  out.push_back(type);
  PutU32(out, 0);
  fill(out);
  const auto length = static_cast<std::uint32_t>(out.size() - start - 5);
  for (std::size_t i = 0; i < 4; ++i) out[start + 1 + i] = static_cast<char>(length >> (8 * i));
  PutU32(out, Crc32(std::string_view(out).substr(start)));
}

struct Record {
  char type = 0;
  std::string_view payload;
};

// Reads the records one by one; each is checked whole before it is taken.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

  bool AtEnd() const { return at_ == bytes_.size(); }
  // The next record, or a problem: cut short or damaged.
  std::optional<Record> Next(std::string& problem, std::uint32_t max_payload = UINT32_MAX) {
    if (bytes_.size() - at_ < 5) return Fail(problem, "在记录中途截断 (truncated)");
    const auto length = static_cast<std::uint32_t>(GetLittleEndian(bytes_, at_ + 1, 4));
    if (length > max_payload) return Fail(problem, "记录长度有误 (bad record length)");
    if (bytes_.size() - at_ - 5 < std::size_t{length} + 4)
      return Fail(problem, "在记录中途截断 (truncated)");
    const std::string_view framed = bytes_.substr(at_, 5 + std::size_t{length});
    const auto crc = static_cast<std::uint32_t>(GetLittleEndian(bytes_, at_ + 5 + length, 4));
    if (Crc32(framed) != crc) return Fail(problem, "校验和不符 (checksum mismatch)");
    at_ += kFrame + length;
    return Record{framed[0], framed.substr(5)};
  }

 private:
  std::optional<Record> Fail(std::string& problem, const char* why) {
    problem = std::string(why) + "，位置 " + std::to_string(at_);
    return std::nullopt;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

bool ReadHeader(std::string_view payload, JournalRun& run) {
  if (payload.size() < kHeaderFixed) return false;
  run.time_ns = static_cast<std::int64_t>(GetLittleEndian(payload, 0, 8));
  run.pid = static_cast<std::int64_t>(GetLittleEndian(payload, 8, 8));
  run.folder_device = GetLittleEndian(payload, 16, 8);
  run.folder_inode = GetLittleEndian(payload, 24, 8);
  run.planned = GetLittleEndian(payload, 32, 8);
  run.folder = std::string(payload.substr(kHeaderFixed));
  return !run.folder.empty();
}

bool ReadRename(std::string_view payload, PlannedRename& rename) {
  if (payload.size() < 4) return false;
  const std::uint64_t old_length = GetLittleEndian(payload, 0, 4);
  if (old_length == 0 || old_length >= payload.size() - 4) return false;
  rename.old_name = std::string(payload.substr(4, old_length));
  rename.new_name = std::string(payload.substr(4 + old_length));
  return true;
}

bool IsPlainName(std::string_view name, std::string_view refused) {
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
  if (name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return false;
  return refused.empty() || name.find_first_of(refused) == std::string_view::npos;
}

// Whether two renames give one new name: the names go into a table of their
// indices by a hash of each, so that a plan of a million names costs a few
// milliseconds rather than a set of a million strings.
bool NewNamesRepeat(const std::vector<PlannedRename>& renames) {
  std::size_t slots = 16;
  while (slots < 2 * renames.size()) slots *= 2;
  std::vector<std::uint32_t> table(slots, 0);  // index + 1, or 0 when free
  const std::hash<std::string_view> hash;
  for (std::size_t i = 0; i < renames.size(); ++i) {
    const std::string_view name = renames[i].new_name;
    for (std::size_t slot = hash(name) & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
      if (table[slot] == 0) {
        table[slot] = static_cast<std::uint32_t>(i + 1);
        break;
      }
      if (renames[table[slot] - 1].new_name == name) return true;
    }
  }
  return false;
}

// The names of the plan as undo will use them; a problem, or empty.
std::string CheckNames(const std::vector<PlannedRename>& renames, std::string_view refused) {
  for (const PlannedRename& rename : renames) {
    if (!IsPlainName(rename.old_name, refused) || !IsPlainName(rename.new_name, refused))
      return "文件名有误 (bad name)";
    if (rename.old_name == rename.new_name) return "新旧文件名相同 (same old and new name)";
  }
  if (renames.size() > UINT32_MAX - 1 || NewNamesRepeat(renames))
    return "新文件名重复 (repeated new name)";
  return {};
}

JournalReading Damaged(JournalReading reading, std::string problem) {
  reading.problem = std::move(problem);
  return reading;
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  crc = ~crc;
  std::size_t at = 0;
  for (; bytes.size() - at >= 8; at += 8) {
    const std::uint32_t low =
        crc ^ (std::uint32_t{byte(at)} | std::uint32_t{byte(at + 1)} << 8 |
               std::uint32_t{byte(at + 2)} << 16 | std::uint32_t{byte(at + 3)} << 24);
    crc = kCrcTables[7][low & 0xFF] ^ kCrcTables[6][(low >> 8) & 0xFF] ^
          kCrcTables[5][(low >> 16) & 0xFF] ^ kCrcTables[4][low >> 24] ^
          kCrcTables[3][byte(at + 4)] ^ kCrcTables[2][byte(at + 5)] ^ kCrcTables[1][byte(at + 6)] ^
          kCrcTables[0][byte(at + 7)];
  }
  for (; at < bytes.size(); ++at) crc = kCrcTables[0][(crc ^ byte(at)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void EncodePlanStart(std::string& out, const JournalRun& header, std::uint64_t planned) {
  out.append(kJournalMagic);
  PutU32(out, kJournalVersion);
  PutRecord(out, kHeader, [&](std::string& o) {
    PutU64(o, static_cast<std::uint64_t>(header.time_ns));
    PutU64(o, static_cast<std::uint64_t>(header.pid));
    PutU64(o, header.folder_device);
    PutU64(o, header.folder_inode);
    PutU64(o, planned);
    o.append(header.folder);
  });
}

void EncodeRename(std::string& out, std::string_view old_name, std::string_view new_name) {
  PutRecord(out, kRename, [&](std::string& o) {
    PutU32(o, static_cast<std::uint32_t>(old_name.size()));
    o.append(old_name);
    o.append(new_name);
  });
}

void EncodePlanEnd(std::string& out, std::uint64_t planned) {
  PutRecord(out, kPlanEnd, [&](std::string& o) { PutU64(o, planned); });
}

void EncodePlan(std::string& out, const JournalRun& header, RunPlan& plan) {
  EncodePlanStart(out, header, plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) EncodeRename(out, plan.OldName(i), plan.NewName(i));
  EncodePlanEnd(out, plan.size());
}

std::string EncodeFailed(std::uint64_t index) {
  std::string out;
  PutRecord(out, kFailed, [&](std::string& o) { PutU64(o, index); });
  return out;
}

std::string EncodeFinished(std::uint64_t failed_count, bool complete) {
  std::string out;
  PutRecord(out, kFinished, [&](std::string& o) {
    PutU64(o, failed_count);
    o.push_back(complete ? 1 : 0);
  });
  return out;
}

std::string EncodeUndone(std::uint64_t renamed_back) {
  std::string out;
  PutRecord(out, kUndone, [&](std::string& o) { PutU64(o, renamed_back); });
  return out;
}

JournalReading DecodeJournal(std::string_view bytes, bool header_only,
                             std::string_view refused_in_names) {
  JournalReading reading;
  const std::size_t intro = kJournalMagic.size() + 4;
  if (bytes.size() < intro || bytes.substr(0, kJournalMagic.size()) != kJournalMagic)
    return Damaged(std::move(reading), "不是撤销记录文件 (not a journal)");
  if (GetLittleEndian(bytes, kJournalMagic.size(), 4) != kJournalVersion)
    return Damaged(std::move(reading), "版本不符 (unknown version)");

  RecordReader records(bytes.substr(intro));
  std::string problem;
  const auto header = records.Next(problem, kMaxHeaderPayload);
  if (!header) return Damaged(std::move(reading), problem);
  if (header->type != kHeader || !ReadHeader(header->payload, reading.run))
    return Damaged(std::move(reading), "头记录有误 (bad header)");
  if (header_only) return reading;

  JournalRun& run = reading.run;
  // Each rename record holds at least its frame and two names.
  if (run.planned > bytes.size() / (kFrame + 6))
    return Damaged(std::move(reading), "头记录有误 (bad header)");
  run.renames.reserve(run.planned);
  for (;;) {
    const auto record = records.Next(problem);
    if (!record) return Damaged(std::move(reading), problem);
    if (record->type == kPlanEnd) {
      if (record->payload.size() != 8 || GetLittleEndian(record->payload, 0, 8) != run.planned ||
          run.renames.size() != run.planned)
        return Damaged(std::move(reading), "更名数目不符 (count mismatch)");
      break;
    }
    PlannedRename rename;
    if (record->type != kRename || run.renames.size() == run.planned ||
        !ReadRename(record->payload, rename))
      return Damaged(std::move(reading), "更名记录有误 (bad rename record)");
    run.renames.push_back(std::move(rename));
  }
  if (std::string bad_names = CheckNames(run.renames, refused_in_names); !bad_names.empty())
    return Damaged(std::move(reading), std::move(bad_names));

  // What a run and an undo append: failures, then a finished record, then an
  // undone record. The plan before them was flushed whole; a mark torn by a
  // power cut or a full disk ends the marks there, so a run whose finished
  // mark was torn reads as not finished and stays recoverable from what its
  // folder holds. A finished or undone mark written twice (two processes
  // that each finished the same work) says nothing new and harms nothing.
  while (!records.AtEnd()) {
    const auto record = records.Next(problem);
    if (!record) break;
    const bool sized = record->payload.size() == (record->type == kFinished ? 9u : 8u);
    if (!sized) return Damaged(std::move(reading), "追加记录有误 (bad mark)");
    // After an undone mark only an undone or a finished one may come (a
    // finished mark then says nothing: the run is undone either way).
    if (run.undone && record->type != kUndone && record->type != kFinished)
      return Damaged(std::move(reading), "追加记录有误 (bad mark)");
    const std::uint64_t value = GetLittleEndian(record->payload, 0, 8);
    switch (record->type) {
      case kFailed:
        if (run.finished || value >= run.planned)
          return Damaged(std::move(reading), "追加记录有误 (bad mark)");
        run.failed.push_back(value);
        break;
      case kFinished:
        if (run.finished || run.undone) break;
        run.finished = true;
        run.failed_count = value;
        run.complete = record->payload[8] != 0;
        break;
      case kUndone:
        run.undone = true;
        break;
      default:
        return Damaged(std::move(reading), "追加记录有误 (bad mark)");
    }
  }
  return reading;
}

LastMark ReadLastMark(std::string_view tail) {
  // A mark is a whole record of its own size at the very end, its checksum whole.
  const auto ends_with = [&](RecordType type, std::size_t payload) {
    const std::size_t size = kFrame + payload;
    if (tail.size() < size) return false;
    const std::string_view record = tail.substr(tail.size() - size);
    return record[0] == type && GetLittleEndian(record, 1, 4) == payload &&
           Crc32(record.substr(0, 5 + payload)) == GetLittleEndian(record, 5 + payload, 4);
  };
  if (ends_with(kUndone, 8)) return LastMark::Undone;
  if (ends_with(kFinished, 9)) return LastMark::Finished;
  return LastMark::Unknown;
}

}  // namespace kestrova::engine
