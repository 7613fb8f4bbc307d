// The journal's decoder and the undo plan: whatever bytes a journal holds,
// reading it never crashes, a journal that reads is one whose every name is
// a plain name of the folder (so nothing planned can reach past the folder),
// and the plan only ever names renames of the journal, removing a name only
// where the folder holds both names of one file.
//
// The first byte chooses the input's form: raw journal bytes, or names that
// are framed into a journal with sound checksums first, so that the checks
// behind the checksums are reached.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/journal.h"
#include "engine/undo.h"
#include "fuzz_check.h"
#include "support/journal_in_memory.h"

namespace {

using namespace kestrova::engine;
using kestrova::testing::BytesSource;
using kestrova::testing::DecodeJournal;

// The folder as the input says: names to files, two names of one file being links.
class InputFolder final : public FolderView {
 public:
  std::map<std::string, int> files;
  bool Has(const std::string& name) override { return files.contains(name); }
  bool AreLinksOfOneFile(const std::string& a, const std::string& b) override {
    links_asked = true;
    return a != b && files.contains(a) && files.contains(b) && files.at(a) == files.at(b);
  }
  FileIdentity Identify(const std::string& name) override {
    if (!files.contains(name)) return {};
    return {FileIdentity::Kind::Regular, static_cast<std::uint64_t>(files.at(name)), 0, 0, 0};
  }
  std::string CaseAliasOf(const std::string&) override { return {}; }
  void Move(const std::string& from, const std::string* to) override {
    KESTROVA_FUZZ_CHECK(files.contains(from));
    const int file = files.at(from);
    files.erase(from);
    if (to) files[*to] = file;
  }
  bool links_asked = false;
};

bool IsPlain(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrova::fuzz::Bytes in(data, size);
  const std::uint8_t form = in.Byte();
  std::string bytes;
  if ((form & 1) == 0) {
    bytes.assign(reinterpret_cast<const char*>(data), size);
    bytes.erase(0, 1);
  } else {
    std::vector<PlannedRename> renames;
    while (!in.AtEnd() && renames.size() < 64) {
      PlannedRename rename;
      rename.old_name = in.Piece('\n');
      rename.new_name = in.Piece('\n');
      renames.push_back(std::move(rename));
    }
    JournalRun header;
    header.folder = "/photos";
    header.numbers_kept = (form & 16) != 0;
    EncodePlanStart(bytes, header, renames.size());
    for (std::size_t i = 0; i < renames.size(); ++i) {
      EncodeRename(bytes, renames[i].old_name, renames[i].new_name,
                   {FileIdentity::Kind::Regular, i + 1, 0, 0, 0});
    }
    EncodePlanEnd(bytes, renames.size());
    if (form & 2) bytes += EncodeFailed(form >> 4);
    if (form & 4) bytes += EncodeFinished(0, true);
    if (form & 8) bytes += EncodeUndone(1);
  }

  (void)ReadLastMark(bytes);
  (void)DecodeJournal(bytes, true);
  const JournalReading reading = DecodeJournal(bytes);
  if (!reading.ok()) return 0;
  const JournalRun& run = reading.run;
  KESTROVA_FUZZ_CHECK(run.rename_at.size() == run.planned);
  BytesSource source(bytes);
  JournalRenames journal_renames(source, run.version, run.rename_at);
  std::vector<PlannedRename> renames;
  for (std::size_t i = 0; i < journal_renames.size(); ++i) {
    const PlannedRename* rename = journal_renames.At(i);
    KESTROVA_FUZZ_CHECK(rename != nullptr);
    renames.push_back(*rename);
  }
  for (std::size_t i = 0; i < renames.size(); ++i) {
    KESTROVA_FUZZ_CHECK(IsPlain(renames[i].old_name));
    KESTROVA_FUZZ_CHECK(IsPlain(renames[i].new_name));
    KESTROVA_FUZZ_CHECK(renames[i].old_name != renames[i].new_name);
    for (std::size_t j = 0; j < i; ++j)
      KESTROVA_FUZZ_CHECK(renames[i].new_name != renames[j].new_name);
  }
  for (const std::uint64_t failed : run.failed) KESTROVA_FUZZ_CHECK(failed < run.planned);

  // The folder holds some of the journal's names, a few of them as two links of one file.
  InputFolder folder;
  int file = 0;
  for (std::size_t i = 0; i < renames.size(); ++i) {
    const std::uint8_t holds = static_cast<std::uint8_t>(i * 37 + size);
    if (holds & 1) folder.files[renames[i].new_name] = ++file;
    if (holds & 2) folder.files[renames[i].old_name] = (holds & 4) ? file : ++file;
  }
  const UndoPlan plan = PlanUndo(run, journal_renames, folder);
  std::size_t renames_back = 0;
  for (const UndoStep& step : plan.steps) {
    KESTROVA_FUZZ_CHECK(step.index < renames.size());
    const PlannedRename& pair = renames[step.index];
    if (step.action == UndoStep::Action::DropNewName) {
      // Only ever one of two names, and never the name the file keeps.
      KESTROVA_FUZZ_CHECK(folder.links_asked && pair.new_name != pair.old_name);
    } else {
      ++renames_back;
    }
  }
  KESTROVA_FUZZ_CHECK(renames_back == plan.renames_back);
  const UndoPlan back = PlanRenamesBack(run);
  for (const UndoStep& step : back.steps) KESTROVA_FUZZ_CHECK(step.index < renames.size());
  KESTROVA_FUZZ_CHECK(back.steps.size() <= renames.size());
  return 0;
}
