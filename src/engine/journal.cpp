#include "engine/journal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <unordered_set>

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
// Version 2's header adds a flag byte and the volume's name, length first.
constexpr std::size_t kMaxVolumeName = 255;
// A header names one folder; anything longer than a path can be is damage,
// and so is any record longer than a header.
constexpr std::uint32_t kMaxHeaderPayload = kHeaderFixed + 1 + 4 + kMaxVolumeName + 65536;
// A version 2 rename record: kind, number, size, modified and born time,
// then the old name's length and the two names.
constexpr std::size_t kIdentityBytes = 1 + 8 * 4;
constexpr std::size_t kMaxRenameRecord = kFrame + kIdentityBytes + 4 + 2 * kMaxNameBytes;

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

// Reads records one by one from a source, a piece at a time; each is
// checked whole before it is taken.
class RecordCursor {
 public:
  RecordCursor(JournalSource& source, std::uint64_t at) : source_(source), at_(at) {}

  std::uint64_t at() const { return at_; }
  // Whether a byte follows; false also when it cannot be read.
  bool AtEnd() { return !Fill(1); }
  // Whether more than `count` bytes follow.
  bool MoreThan(std::size_t count) { return Fill(count + 1); }
  // The next record, or a problem: damaged, or the bytes ended where a
  // record would start (`ended`), as a plan written in whole records and
  // cut between two writes ends.
  // Unless `checked` is false (a record checked before, read again for
  // where it starts; its use checks it again), its checksum must be whole.
  std::optional<Record> Next(std::string& problem, bool& ended, bool checked = true) {
    ended = false;
    if (!Fill(5)) {
      if (!read_problem_.empty()) {
        problem = read_problem_;
        return std::nullopt;
      }
      ended = buffer_.size() == used_;
      return Fail(problem, "在记录中途截断 (truncated)");
    }
    const std::string_view ahead = Ahead();
    const auto length = static_cast<std::uint32_t>(GetLittleEndian(ahead, 1, 4));
    if (length > kMaxHeaderPayload) return Fail(problem, "记录长度有误 (bad record length)");
    if (!Fill(kFrame + length)) {
      if (!read_problem_.empty()) {
        problem = read_problem_;
        return std::nullopt;
      }
      return Fail(problem, "在记录中途截断 (truncated)");
    }
    const std::string_view framed = Ahead().substr(0, 5 + std::size_t{length});
    const auto crc =
        static_cast<std::uint32_t>(GetLittleEndian(Ahead(), 5 + std::size_t{length}, 4));
    if (checked && Crc32(framed) != crc) return Fail(problem, "校验和不符 (checksum mismatch)");
    at_ += kFrame + length;
    used_ += kFrame + length;
    return Record{framed[0], framed.substr(5)};
  }

 private:
  static constexpr std::size_t kPiece = 1 << 20;

  std::string_view Ahead() const { return std::string_view(buffer_).substr(used_); }

  // Whether `count` bytes from the cursor are in the buffer, reading more when not.
  bool Fill(std::size_t count) {
    if (buffer_.size() - used_ >= count) return true;
    if (!read_problem_.empty() || ended_) return false;
    buffer_.erase(0, used_);
    used_ = 0;
    const std::size_t want = std::max(kPiece, count - buffer_.size());
    read_problem_ = source_.ReadAt(at_ + buffer_.size(), want, piece_);
    buffer_ += piece_;
    if (piece_.size() < want) ended_ = true;
    return buffer_.size() >= count;
  }

  std::optional<Record> Fail(std::string& problem, const char* why) {
    problem = std::string(why) + "，位置 " + std::to_string(at_);
    return std::nullopt;
  }
  JournalSource& source_;
  std::uint64_t at_ = 0;
  std::string buffer_;
  std::string piece_;
  std::size_t used_ = 0;
  std::string read_problem_;
  bool ended_ = false;
};

bool ReadHeader(std::string_view payload, std::uint32_t version, JournalRun& run) {
  if (payload.size() < kHeaderFixed) return false;
  run.version = version;
  run.time_ns = static_cast<std::int64_t>(GetLittleEndian(payload, 0, 8));
  run.pid = static_cast<std::int64_t>(GetLittleEndian(payload, 8, 8));
  run.folder_id.volume = GetLittleEndian(payload, 16, 8);
  run.folder_id.number = GetLittleEndian(payload, 24, 8);
  run.planned = GetLittleEndian(payload, 32, 8);
  std::size_t at = kHeaderFixed;
  if (version >= 2) {
    if (payload.size() < at + 5) return false;
    const std::uint8_t flags = static_cast<std::uint8_t>(payload[at]);
    if (flags > 1) return false;
    run.numbers_kept = flags == 1;
    const std::uint64_t volume_length = GetLittleEndian(payload, at + 1, 4);
    at += 5;
    if (volume_length > kMaxVolumeName || payload.size() - at < volume_length) return false;
    run.volume = std::string(payload.substr(at, volume_length));
    at += volume_length;
  }
  run.folder = std::string(payload.substr(at));
  return !run.folder.empty() && run.planned < UINT32_MAX;
}

bool ReadRename(std::string_view payload, std::uint32_t version, PlannedRename& rename) {
  rename.identity = {};
  if (version >= 2) {
    if (payload.size() < kIdentityBytes) return false;
    const auto kind = static_cast<std::uint8_t>(payload[0]);
    if (kind > static_cast<std::uint8_t>(FileIdentity::Kind::Other)) return false;
    rename.identity.kind = static_cast<FileIdentity::Kind>(kind);
    rename.identity.number = GetLittleEndian(payload, 1, 8);
    rename.identity.size = GetLittleEndian(payload, 9, 8);
    rename.identity.modified_ns = static_cast<std::int64_t>(GetLittleEndian(payload, 17, 8));
    rename.identity.born_ns = static_cast<std::int64_t>(GetLittleEndian(payload, 25, 8));
    payload.remove_prefix(kIdentityBytes);
  }
  if (payload.size() < 4) return false;
  const std::uint64_t old_length = GetLittleEndian(payload, 0, 4);
  if (old_length == 0 || old_length >= payload.size() - 4) return false;
  rename.old_name.assign(payload.substr(4, old_length));
  rename.new_name.assign(payload.substr(4 + old_length));
  return true;
}

bool IsPlainName(std::string_view name, std::string_view refused) {
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
  // Each a single scan: find_first_of would search the set once a byte.
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return false;
  return refused.empty() || name.find_first_of(refused) == std::string_view::npos;
}

// The names of one rename as undo will use them; a problem, or empty.
std::string CheckNames(const PlannedRename& rename, std::string_view refused) {
  if (!IsPlainName(rename.old_name, refused) || !IsPlainName(rename.new_name, refused))
    return "文件名有误 (bad name)";
  if (rename.old_name == rename.new_name) return "新旧文件名相同 (same old and new name)";
  return {};
}

// The new names' hashes, in pieces large enough that each is a mapping of
// its own, given back to the system when it goes.
using HashPieces = std::vector<std::vector<std::uint64_t>>;
constexpr std::size_t kHashPiece = std::size_t{1} << 22;

// The hashes seen more than once, sorted: each piece sorted, then all walked
// together in order.
std::vector<std::uint64_t> RepeatedHashes(HashPieces& pieces) {
  for (std::vector<std::uint64_t>& piece : pieces) std::sort(piece.begin(), piece.end());
  using Head = std::pair<std::uint64_t, std::size_t>;  // a value, and the piece it heads
  std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
  std::vector<std::size_t> next(pieces.size(), 1);
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (!pieces[i].empty()) heads.push({pieces[i][0], i});
  std::vector<std::uint64_t> repeated;
  std::optional<std::uint64_t> last;
  while (!heads.empty()) {
    const auto [value, piece] = heads.top();
    heads.pop();
    if (last == value && (repeated.empty() || repeated.back() != value)) repeated.push_back(value);
    last = value;
    if (next[piece] < pieces[piece].size()) heads.push({pieces[piece][next[piece]++], piece});
  }
  return repeated;
}

JournalReading Damaged(JournalReading reading, std::string problem) {
  reading.problem = std::move(problem);
  return reading;
}

// The marks a run and an undo append after the plan: failures, then a
// finished record, then an undone record.
std::string ReadMarks(RecordCursor& records, JournalRun& run) {
  std::string problem;
  bool ended = false;
  while (!records.AtEnd()) {
    const auto record = records.Next(problem, ended);
    if (!record) {
      // A mark torn by a power cut or a full disk ends the marks there, so
      // a run whose finished mark was torn reads as not finished and stays
      // recoverable from what its folder holds. More than a mark's bytes
      // after the last whole one is not a torn mark.
      return records.MoreThan(kLastMarkBytes) ? "文件比记录长 (trailing bytes)" : std::string();
    }
    const bool sized = record->payload.size() == (record->type == kFinished ? 9u : 8u);
    if (!sized) return "追加记录有误 (bad mark)";
    // After an undone mark only an undone or a finished one may come (a
    // finished mark then says nothing: the run is undone either way). A
    // finished or undone mark written twice (two processes that each
    // finished the same work) says nothing new and harms nothing.
    if (run.undone && record->type != kUndone && record->type != kFinished)
      return "追加记录有误 (bad mark)";
    const std::uint64_t value = GetLittleEndian(record->payload, 0, 8);
    switch (record->type) {
      case kFailed:
        if (run.finished || value >= run.planned || run.failed.size() >= run.planned)
          return "追加记录有误 (bad mark)";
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
        return "追加记录有误 (bad mark)";
    }
  }
  return {};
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
    PutU64(o, header.folder_id.volume);
    PutU64(o, header.folder_id.number);
    PutU64(o, planned);
    o.push_back(header.numbers_kept ? 1 : 0);
    const std::string_view volume = std::string_view(header.volume).substr(0, kMaxVolumeName);
    PutU32(o, static_cast<std::uint32_t>(volume.size()));
    o.append(volume);
    o.append(header.folder);
  });
}

void EncodeRename(std::string& out, std::string_view old_name, std::string_view new_name,
                  const FileIdentity& identity) {
  PutRecord(out, kRename, [&](std::string& o) {
    o.push_back(static_cast<char>(identity.kind));
    PutU64(o, identity.number);
    PutU64(o, identity.size);
    PutU64(o, static_cast<std::uint64_t>(identity.modified_ns));
    PutU64(o, static_cast<std::uint64_t>(identity.born_ns));
    PutU32(o, static_cast<std::uint32_t>(old_name.size()));
    o.append(old_name);
    o.append(new_name);
  });
}

void EncodePlanEnd(std::string& out, std::uint64_t planned) {
  PutRecord(out, kPlanEnd, [&](std::string& o) { PutU64(o, planned); });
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

JournalReading ReadJournal(JournalSource& source, bool header_only,
                           std::string_view refused_in_names) {
  JournalReading reading;
  const std::size_t intro = kJournalMagic.size() + 4;
  std::string start;
  if (std::string problem = source.ReadAt(0, intro, start); !problem.empty())
    return Damaged(std::move(reading), std::move(problem));
  if (start.size() < intro || start.substr(0, kJournalMagic.size()) != kJournalMagic)
    return Damaged(std::move(reading), "不是撤销记录文件 (not a journal)");
  const auto version = static_cast<std::uint32_t>(GetLittleEndian(start, kJournalMagic.size(), 4));
  if (version < 1 || version > kJournalVersion)
    return Damaged(std::move(reading), "版本不符 (unknown version)");

  RecordCursor records(source, intro);
  std::string problem;
  bool ended = false;
  const auto header = records.Next(problem, ended);
  if (!header) return Damaged(std::move(reading), problem);
  if (header->type != kHeader || !ReadHeader(header->payload, version, reading.run))
    return Damaged(std::move(reading), "头记录有误 (bad header)");
  if (header_only) return reading;

  JournalRun& run = reading.run;
  // The plan is read twice, holding one thing an entry each time: first it
  // is checked whole and each new name's hash kept, to find a new name that
  // repeats; then, the hashes gone, where each rename starts. Room is made
  // as the records come, never as the header or the file's size says.
  const std::uint64_t plan_at = records.at();
  const std::hash<std::string_view> hash;
  PlannedRename rename;
  std::size_t count = 0;
  std::vector<std::uint64_t> repeated;
  {
    HashPieces hashes;
    for (;;) {
      const auto record = records.Next(problem, ended);
      if (!record) {
        reading.torn_plan = ended;
        return Damaged(std::move(reading), problem);
      }
      if (record->type == kPlanEnd) {
        if (record->payload.size() != 8 || GetLittleEndian(record->payload, 0, 8) != run.planned ||
            count != run.planned)
          return Damaged(std::move(reading), "更名数目不符 (count mismatch)");
        break;
      }
      if (record->type != kRename || count == run.planned ||
          !ReadRename(record->payload, version, rename))
        return Damaged(std::move(reading), "更名记录有误 (bad rename record)");
      if (std::string bad = CheckNames(rename, refused_in_names); !bad.empty())
        return Damaged(std::move(reading), std::move(bad));
      if (hashes.empty() || hashes.back().size() == kHashPiece) {
        hashes.emplace_back();
        hashes.back().reserve(kHashPiece);
      }
      hashes.back().push_back(hash(rename.new_name));
      ++count;
    }
    repeated = RepeatedHashes(hashes);
  }
  // Two names of one hash are told apart by the names themselves.
  std::unordered_set<std::string> seen;
  run.rename_at.reserve(count);
  RecordCursor again(source, plan_at);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = again.at();
    const auto record = again.Next(problem, ended, false);
    if (!record || record->type != kRename || !ReadRename(record->payload, version, rename))
      return Damaged(std::move(reading), "在读取时被改动 (changed while read)");
    run.rename_at.push_back(at);
    if (!repeated.empty() &&
        std::binary_search(repeated.begin(), repeated.end(), hash(rename.new_name)) &&
        !seen.insert(rename.new_name).second)
      return Damaged(std::move(reading), "新文件名重复 (repeated new name)");
  }
  if (std::string bad_mark = ReadMarks(records, run); !bad_mark.empty())
    return Damaged(std::move(reading), std::move(bad_mark));
  return reading;
}

const PlannedRename* JournalRenames::At(std::size_t index) {
  constexpr std::size_t kBlock = 1 << 18;
  if (index >= rename_at_.size()) return nullptr;
  const std::uint64_t at = rename_at_[index];
  const bool in_block = at >= block_at_ && at - block_at_ + kMaxRenameRecord <= block_.size();
  if (!in_block) {
    // Going back, the block ends at this record; going on, it starts there.
    const std::uint64_t from =
        at < last_at_ ? (at + kMaxRenameRecord > kBlock ? at + kMaxRenameRecord - kBlock : 0) : at;
    block_at_ = from;
    if (!source_.ReadAt(from, kBlock, block_).empty()) return nullptr;
  }
  last_at_ = at;
  if (at < block_at_ || at - block_at_ >= block_.size()) return nullptr;
  const std::string_view bytes = std::string_view(block_).substr(at - block_at_);
  if (bytes.size() < kFrame) return nullptr;
  const auto length = static_cast<std::uint32_t>(GetLittleEndian(bytes, 1, 4));
  if (bytes[0] != kRename || bytes.size() < kFrame + std::size_t{length}) return nullptr;
  const std::string_view framed = bytes.substr(0, 5 + std::size_t{length});
  if (Crc32(framed) != GetLittleEndian(bytes, 5 + std::size_t{length}, 4)) return nullptr;
  if (!ReadRename(framed.substr(5), version_, rename_) || !CheckNames(rename_, {}).empty())
    return nullptr;
  return &rename_;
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
