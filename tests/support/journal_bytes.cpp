/*
 * Builds journal bytes in memory and reads the renames back out of such bytes. One encoder goes
 * through the engine's own functions, while the other lays out version 1 field by field, sharing
 * only the engine's magic and checksum. Reading back needs the result of an earlier reading of the
 * same bytes.
 */
#include "support/journal_bytes.h"

#include "support/journal_in_memory.h"

namespace kestrova::testing {
namespace {

void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  // Low byte first: 300 in 4 bytes gives 2C 01 00 00; higher bytes that don't fit are dropped.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutRecord(std::string& out, char type, const std::string& payload) {
  std::string record(1, type);
  PutLittleEndian(record, payload.size(), 4);
  record += payload;
  // The checksum covers type, length and payload, and is computed before its own bytes are
  // appended.
  PutLittleEndian(record, engine::Crc32(record), 4);
  out += record;
}

}  // namespace

std::string EncodedPlan(const engine::JournalRun& header,
                        const std::vector<engine::PlannedRename>& renames) {
  std::string bytes;
  engine::EncodePlanStart(bytes, header, renames.size());
  for (const engine::PlannedRename& rename : renames)
    engine::EncodeRename(bytes, rename.old_name, rename.new_name, rename.identity);
  engine::EncodePlanEnd(bytes, renames.size());
  return bytes;
}

std::string EncodedPlanOfEarlierBuild(const engine::JournalRun& header,
                                      const std::vector<engine::PlannedRename>& renames) {
  std::string bytes(engine::kJournalMagic);
  PutLittleEndian(bytes, 1, 4);
  std::string fields;
  PutLittleEndian(fields, static_cast<std::uint64_t>(header.time_ns), 8);
  PutLittleEndian(fields, static_cast<std::uint64_t>(header.pid), 8);
  PutLittleEndian(fields, header.folder_id.volume, 8);
  PutLittleEndian(fields, header.folder_id.number, 8);
  PutLittleEndian(fields, renames.size(), 8);
  // The folder needs no length: it is whatever follows the 40 bytes of fixed fields.
  PutRecord(bytes, 'H', fields + header.folder);
  for (const engine::PlannedRename& rename : renames) {
    std::string payload;
    // Only the old name's length is stored; "a.txt" to "b1.txt" makes a 15-byte payload, leaving
    // 15 - 4 - 5 = 6 for the new name.
    PutLittleEndian(payload, rename.old_name.size(), 4);
    PutRecord(bytes, 'P', payload + rename.old_name + rename.new_name);
  }
  std::string count;
  PutLittleEndian(count, renames.size(), 8);
  PutRecord(bytes, 'E', count);
  return bytes;
}

std::vector<engine::PlannedRename> RenamesOf(std::string_view bytes,
                                             const engine::JournalReading& reading) {
  BytesSource source(bytes);
  engine::JournalRenames renames(source, reading.run.version, reading.run.rename_at);
  std::vector<engine::PlannedRename> all;
  for (std::size_t i = 0; i < renames.size(); ++i) {
    const engine::PlannedRename* rename = renames.At(i);
    // A null entry is skipped, so the result can be shorter than size().
    if (rename) all.push_back(*rename);
  }
  return all;
}

}  // namespace kestrova::testing
