// Random folders and random settings, renamed exactly as the window renames
// them, against the reference model's prediction. Set KESTROVA_MODEL_RUNS for
// more runs and KESTROVA_MODEL_SEED to replay one (a failure prints its seed).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/integer_text.h"
#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "engine/selection.h"
#include "platform/collation.h"
#include "platform/listing.h"
#include "platform/name_rules.h"
#include "platform/renamer.h"
#include "reference_model.h"
#include "support/name_listing.h"
#include "support/printable.h"
#include "support/temp_folder.h"

namespace kestrova::reliability {
namespace {

using engine::FileError;
using engine::RunStatus;
using kestrova::testing::Printable;
using kestrova::testing::Snapshot;
using kestrova::testing::WriteFile;

// Describe turns a value into text by using its number as an index into kTypes, so a new or moved
// enumerator needs the same change there, besides its cases in Create.
enum class EntryType { File, Folder, LinkToFile, LinkToFolder, DanglingLink };

struct EntrySpec {
  std::string name;
  EntryType type = EntryType::File;
  // Stays empty for files and folders. Create puts a run of "./" in front of it, so the link on
  // disk reads differently from this text but leads to the same place.
  std::string link_target;
};

// One generated test input: what to create on disk, plus the settings for the run. typed_extension
// keeps the raw text for the failure listing, while the selection and the rename work with the
// settled form in settings.
struct Case {
  std::vector<EntrySpec> entries;
  std::string typed_extension;
  model::Settings settings;  // its extension is the settled box text
};

// An unset or empty variable gives the fallback. Text that doesn't begin with a number gives 0
// instead, because that is what strtoull returns for it.
std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// ---------------------------------------------------------------- the cases

class CaseMaker {
 public:
  // The seed fixes the whole case, since each random choice draws from this one engine in turn.
  // Adding, dropping or moving a draw therefore changes which case a seed stands for. The standard
  // leaves the algorithms of its distributions open, so a seed may also mean another case under
  // another standard library.
  explicit CaseMaker(std::uint64_t seed) : rng_(seed) {}

  Case Make() {
    Case c;
    // The settings come before the entries because Name reads them to build names that are likely
    // to collide with the run's own new names.
    c.settings.identifier = Identifier();
    c.settings.in_front = Chance(0.6);
    c.settings.width_text = WidthText();
    c.settings.start_text = StartText();
    c.typed_extension = Pick<std::string>(
        {"txt", "TXT", "Txt", "a", "jpg", "b.c", "\xe4\xb8\xad", "\x81\x61", "\x81\x41", "A", "."});

    std::set<std::string> taken;
    const int count = Between(0, 12);
    for (int i = 0; i < count; ++i) {
      std::string name = Name(c);
      // Skips names that can't be a single folder entry: empty, over 255 bytes, "." or "..", or
      // holding a slash or a NUL. Identifiers such as "sub/" do lead to such names. The insert
      // stands last so that taken records just the usable ones, and a repeated name is dropped
      // too. The folder can thus end up with fewer than count entries.
      if (name.empty() || name.size() > 255 || name == "." || name == ".." ||
          name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
          !taken.insert(name).second) {
        continue;
      }
      c.entries.push_back({name, Type(), {}});
    }
    // Links get their targets in a second pass, when the list is complete, so a link may point at
    // an entry that was made after it.
    for (EntrySpec& e : c.entries) {
      if (e.type == EntryType::LinkToFile) {
        // Points at one of the other entries, whatever it turns out to be.
        e.link_target = c.entries[Below(c.entries.size())].name;
      } else if (e.type == EntryType::DanglingLink) {
        e.link_target = "gone-" + std::to_string(Between(0, 99));
      } else if (e.type == EntryType::LinkToFolder) {
        e.link_target = "..";
      }
    }
    // Often type an extension that some listed name really has.
    if (!c.entries.empty() && Chance(0.4)) {
      // This happens after the names were built from the earlier typed extension, so the entries
      // can now carry a mix of matching and other extensions.
      c.typed_extension = FlipCase(model::ExtensionPartOf(c.entries[Below(c.entries.size())].name));
    }
    // Has to follow the last change to typed_extension, or the run would use an extension other
    // than the one the failure listing shows.
    c.settings.extension = model::SettledExtensionText(c.typed_extension);
    return c;
  }

 private:
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  // n must be at least 1, because for 0 the upper bound n - 1 wraps round to the largest size_t.
  // Callers make sure that the list isn't empty.
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  template <typename T>
  T Pick(std::initializer_list<T> items) {
    return *(items.begin() + Below(items.size()));
  }

  std::string FlipCase(std::string text) {
    // Works byte by byte, so the bytes of a multi-byte character are passed on singly. Each byte
    // has an even chance of being left alone; otherwise it is raised or lowered with equal odds.
    for (char& ch : text) {
      if (Chance(0.5)) ch = Chance(0.5) ? model::Upper({ch})[0] : model::Lower({ch})[0];
    }
    return text;
  }

  std::string Identifier() {
    // The explicit length 3 keeps the NUL and the "b" after it; built from the bare literal, the
    // string would end at "a".
    if (Chance(0.03)) return std::string("a\0b", 3);
    // Long enough to push new names past the 255-byte limit: 254 bytes, one digit and ".txt"
    // already make 259.
    if (Chance(0.05)) return std::string(static_cast<std::size_t>(Between(200, 254)), 'i');
    return Pick<std::string>({"", "aaa-", "A-", "a", "x", "\xe6\x96\x87-", "\xff\xfe", "sub/",
                              "../", " ", ".", "-", "AAA-", "b."});
  }

  std::string WidthText() {
    // Each chance applies to what the earlier ones left over: 5% odd texts, 9.5% from 240 to 300,
    // about 8.6% from -3 to 300, and the remaining 77% or so from -3 to 5.
    if (Chance(0.05)) {
      return Pick<std::string>({"abc", "", " 2", "3 ", "$A", "0x3", "2147483648", "-0", "+2"});
    }
    if (Chance(0.1)) return std::to_string(Between(240, 300));
    if (Chance(0.1)) return std::to_string(Between(-3, 300));
    return std::to_string(Between(-3, 5));
  }

  std::string StartText() {
    // Held in 64 bits while the values are those of 32 bits, so the sums below can't overflow.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    if (Chance(0.05)) return Pick<std::string>({"x", "$FFFFFFFF", "0x7FFFFFFF", "-2147483649", ""});
    // A start at most 12 below the 32-bit maximum lets even a small folder reach that limit, as
    // with start 2147483645 and five files.
    if (Chance(0.15)) return std::to_string(kMax - Between(0, 12));
    if (Chance(0.15)) return std::to_string(kMin + Between(0, 12));
    return std::to_string(Between(-5, 20));
  }

  EntryType Type() {
    // Of the rolls 0 to 99, 72 give a file, 10 a folder, 8 a link to an entry, 5 a dangling link
    // and 5 a link to a folder. Each bound is the running total, so changing one share shifts the
    // next.
    const int roll = Between(0, 99);
    if (roll < 72) return EntryType::File;
    if (roll < 82) return EntryType::Folder;
    if (roll < 90) return EntryType::LinkToFile;
    if (roll < 95) return EntryType::DanglingLink;
    return EntryType::LinkToFolder;
  }

  // A name that is likely to meet a new name, an extension or another name.
  std::string Name(const Case& c) {
    const std::string ext =
        FlipCase(c.typed_extension.empty() ? std::string("txt") : c.typed_extension);
    // Each number has one chance in ten, so the run's own new names get two in ten. The default
    // takes 8 and 9, and also 7 while the list is still empty.
    switch (Between(0, 9)) {
      case 0:
      case 1: {  // one of the run's own new names, in any letter case
        const auto width = model::ParseInt(c.settings.width_text).value_or(3);
        const auto start = model::ParseInt(c.settings.start_text).value_or(0);
        return FlipCase(model::NewBase(c.settings.identifier,
                                       static_cast<std::uint64_t>(Between(0, 12)), start,
                                       std::clamp(width, -3, 255), c.settings.in_front)) +
               "." + ext;
      }
      case 2:  // long, near the system's limit
        // The upper bound leaves room for the dot and the extension: with "txt" it is 251, and 251
        // + 1 + 3 is exactly 255. The range is valid while the extension has at most 14 bytes,
        // which holds for the ones Make picks before it asks for names.
        return std::string(
                   static_cast<std::size_t>(Between(240, 255 - 1 - static_cast<int>(ext.size()))),
                   'n') +
               "." + ext;
      case 3:  // no "." at all
        return FlipCase(Pick<std::string>({"abc", "txt", "a", "README", "\xe4\xb8\xad"}));
      case 4:  // several dots
        // With both picks empty the name is the bare extension. If that is ".", Make throws the
        // name away.
        return Pick<std::string>({"a.b.", "x.", "a..", ""}) + ext + Pick<std::string>({"", ".bak"});
      case 5:  // bytes that are not UTF-8, GBK-like pairs among them
        return Pick<std::string>({"\xff", "\x81\x61", "\x81\x41", "\xc3("}) + "." + ext;
      case 6:  // hidden
        return "." + Pick<std::string>({"", "a."}) + ext;
      case 7:  // another entry's name in other letter case
        // The flip may change nothing, and then Make drops the name as a repeat.
        if (!c.entries.empty()) return FlipCase(c.entries[Below(c.entries.size())].name);
        [[fallthrough]];
      default:
        return FlipCase(Pick<std::string>({"a", "b", "c", "A-000", "aaa-000", "photo", " "})) +
               "." + ext;
    }
  }

  std::mt19937_64 rng_;
};

std::string Describe(const Case& c) {
  std::ostringstream out;
  out << "  identifier '" << Printable(c.settings.identifier) << "' "
      << (c.settings.in_front ? "in front" : "behind") << ", width '"
      << Printable(c.settings.width_text) << "', start '" << Printable(c.settings.start_text)
      << "', extension typed '" << Printable(c.typed_extension) << "'\n";
  static const char* const kTypes[] = {"file", "folder", "link", "link to folder", "dangling"};
  for (const EntrySpec& e : c.entries) {
    out << "  " << kTypes[static_cast<int>(e.type)] << " '" << Printable(e.name) << "'";
    if (!e.link_target.empty()) out << " -> '" << Printable(e.link_target) << "'";
    out << "\n";
  }
  return out.str();
}

// ---------------------------------------------------------------- one run

FileError Expected(model::Failure failure) {
  // There is no default label, so compilers that warn about unhandled enumerators can point here
  // when model::Failure grows. The return after the switch covers values outside the enumeration.
  switch (failure) {
    case model::Failure::TargetExists:
      return FileError::TargetExists;
    case model::Failure::NotFound:
      return FileError::NotFound;
    case model::Failure::NameTooLong:
      return FileError::NameTooLong;
  }
  return FileError::Other;
}

// Forgets the names and keeps the contents with their counts. Two snapshots with equal results
// hold the same things, under whatever names, so a lost or doubled file shows even where the names
// look right.
std::multiset<std::string> Contents(const std::map<std::string, std::string>& snapshot) {
  std::multiset<std::string> contents;
  for (const auto& [name, content] : snapshot) contents.insert(content);
  return contents;
}

struct RunReport {
  // False just when MayStart turns the run down. Such a case doesn't count towards the requested
  // runs, yet its mismatch may still be set by the selection check.
  bool started = false;
  std::string mismatch;  // empty when everything held
  std::string kind;      // what the model said the run would do, for the tally
};

void Create(const std::string& folder, const std::vector<EntrySpec>& entries) {
  int serial = 0;
  for (const EntrySpec& e : entries) {
    const std::string path = folder + "/" + e.name;
    // The serial number makes each content unique, for example "#0 a.txt" and "#1 b.txt". RunCase
    // relies on this to tell a file that kept its name from another one that took it over.
    const std::string content = "#" + std::to_string(serial++) + " " + e.name;
    switch (e.type) {
      case EntryType::File:
        WriteFile(path, content);
        break;
      case EntryType::Folder:
        ::mkdir(path.c_str(), 0755);
        WriteFile(path + "/inside", content);
        break;
      case EntryType::LinkToFile:
      case EntryType::LinkToFolder:
      case EntryType::DanglingLink: {
        // A link's target is its content: a "./" per entry keeps each one unique.
        std::string target = e.link_target;
        // serial has already been raised for this entry, so the first entry gets one "./", the
        // second two, and so on. Two links to ".." thus become, say, "./.." and "././..", which
        // differ as text but resolve alike.
        for (int k = 0; k < serial; ++k) target.insert(0, "./");
        (void)::symlink(target.c_str(), path.c_str());
        break;
      }
    }
  }
}

// Runs one case in a fresh temporary folder, compares the result with the model and gathers the
// differences as text instead of failing the test itself. That lets Shrink call it again and
// again. Early returns mark points after which further checks would have nothing to compare.
RunReport RunCase(const Case& c) {
  testing::TempFolder root;
  const std::string work = root.AddFolder("work");
  // The sibling folder and the outside file are there to be left alone. Identifiers such as "../"
  // would reach them if a rename could leave the work folder.
  const std::string sibling = root.AddFolder("sibling");
  WriteFile(sibling + "/keep.txt", "sibling content");
  WriteFile(root / "outside.txt", "outside content");
  Create(work, c.entries);

  // These have to be taken after the setup and before the rename, as they are the base for the
  // comparisons below.
  const auto root_before = Snapshot(root.path());
  const auto sibling_before = Snapshot(sibling);
  const auto before = Snapshot(work);

  // What the window does: list the files, sort them for display, select.
  const auto folder = platform::ListedFolder::Open(work);
  const platform::ListingResult listing = platform::ListFolder(*folder);
  // Counted as started, so that the failure uses up a run.
  if (!listing.ok()) return {true, "the folder could not be listed", {}};
  std::vector<std::string> listed = listing.listing.files;
  platform::SortForDisplay(listed);
  const std::vector<std::string> selected =
      testing::NameListing(listed).Chosen(c.settings.extension);

  std::ostringstream why;
  // Both sides filter the same sorted list, so this tests the filter and not the sorting. A
  // difference is noted and the case goes on, with the prediction built from the engine's
  // selection so that the later checks still compare like with like.
  if (selected != model::Select(listed, c.settings.extension)) {
    why << "selection differs from the model\n";
  }
  if (!engine::MayStart(c.settings.extension, static_cast<std::int32_t>(selected.size()))) {
    return {false, why.str(), {}};
  }

  // Takes the names from the snapshot and not from the listing, because entries that aren't up for
  // renaming can still occupy a new name.
  std::set<std::string> names;
  for (const auto& [name, content] : before) names.insert(name);
  const model::Prediction predicted = model::PredictRun(names, selected, c.settings);
  // Indexed by the number of predicted.kind, so the order here must follow the declaration of
  // model::Kind.
  static const char* const kKinds[] = {
      "bad number",    "width refused", "identifier refused", "hidden name refused",
      "name too long", "names repeat",  "conflict",           "done"};
  std::string kind = kKinds[static_cast<int>(predicted.kind)];
  if (predicted.kind == model::Kind::Done && !predicted.failures.empty()) kind += " with failures";

  const engine::RunRequest request{.extension = c.settings.extension,
                                   .identifier = c.settings.identifier,
                                   .width = c.settings.width_text,
                                   .start = c.settings.start_text,
                                   .in_front = c.settings.in_front,
                                   .rules = platform::FileNameRules()};
  engine::ProgressRule bar;
  const std::unique_ptr<engine::FolderRenamer> renamer = platform::MakeNoReplaceRenamer(folder);
  std::optional<engine::RunOutcome> outcome;
  std::optional<std::string> bad_text;
  // Afterwards either outcome or bad_text is set: a conversion error leaves outcome empty, and a
  // normal return leaves bad_text empty. Other exceptions pass through to the test framework.
  try {
    outcome = engine::RunRename(selected, request, bar, *renamer);
  } catch (const engine::ConversionError& error) {
    bad_text = error.text();
    if (error.what() != "'" + error.text() + "' is not a valid integer value") {
      why << "conversion message '" << Printable(error.what()) << "'\n";
    }
  }

  // The checks from here to the progress bar come before the outcome is looked at, so they also
  // cover runs that were refused or ended in a conversion error.
  const auto after = Snapshot(work);
  if (Snapshot(root.path()) != root_before) why << "the parent folder changed\n";
  if (Snapshot(sibling) != sibling_before) why << "the sibling folder changed\n";
  if (Contents(after) != Contents(before)) why << "a file was lost, doubled or changed\n";

  std::map<std::string, std::string> expected_after;
  // names_after maps a final name to the name the entry had before. If it says "A-000.txt" came
  // from "a.txt", then "A-000.txt" must now hold what "a.txt" held. Comparing contents as well as
  // names catches two files that were swapped.
  for (const auto& [name, was] : predicted.names_after) expected_after[name] = before.at(was);
  if (after != expected_after) {
    why << "final names differ from the model:\n";
    for (const auto& [name, content] : after) {
      if (expected_after.count(name) == 0) why << "    unexpected '" << Printable(name) << "'\n";
    }
    for (const auto& [name, content] : expected_after) {
      if (after.count(name) == 0) why << "    missing '" << Printable(name) << "'\n";
    }
  }
  if (bar.position() != predicted.progress_position) {
    why << "progress " << bar.position() << ", model " << predicted.progress_position << "\n";
  }

  if (predicted.kind == model::Kind::BadInteger) {
    // Compares the text itself, so an error that names some other text than the model expected
    // counts as a mismatch too.
    if (bad_text != predicted.bad_text) why << "no conversion error for the bad number text\n";
    return {true, why.str(), kind};
  }
  // The model expected the numbers to be readable here. The return is needed because the code
  // below dereferences outcome.
  if (!outcome) {
    why << "conversion error for '" << Printable(bad_text.value_or("")) << "'\n";
    return {true, why.str(), kind};
  }

  // BadInteger is absent because it was dealt with above. A new model kind needs an entry here, or
  // at() throws, and a label in kKinds.
  const std::map<model::Kind, RunStatus> statuses = {
      {model::Kind::WidthRefused, RunStatus::WidthRefused},
      {model::Kind::IdentifierRefused, RunStatus::IdentifierRefused},
      {model::Kind::HiddenNameRefused, RunStatus::HiddenNameRefused},
      {model::Kind::NameTooLongRefused, RunStatus::NameTooLongRefused},
      {model::Kind::NamesRepeat, RunStatus::NamesRepeat},
      {model::Kind::Conflict, RunStatus::Conflict},
      {model::Kind::Done, RunStatus::Done}};
  // The cases below check details that make sense just when both sides agree on the status, so a
  // disagreement ends the comparison.
  if (outcome->status != statuses.at(predicted.kind)) {
    why << "status " << static_cast<int>(outcome->status) << ", model "
        << static_cast<int>(predicted.kind) << "\n";
    return {true, why.str(), kind};
  }
  switch (outcome->status) {
    case RunStatus::WidthRefused:
      if (outcome->message != engine::kWidthRefusedMessage) why << "width message\n";
      break;
    case RunStatus::IdentifierRefused:
      if (outcome->message != platform::FileNameRules().identifier_message)
        why << "identifier message\n";
      break;
    case RunStatus::HiddenNameRefused:
      if (outcome->message != engine::kHiddenNameRefusedMessage) why << "hidden name message\n";
      break;
    case RunStatus::NameTooLongRefused:
      if (outcome->message != engine::kNameTooLongRefusedMessage) why << "too long message\n";
      break;
    case RunStatus::NamesRepeat:
      if (outcome->message != engine::kRepeatedNamesMessage) why << "repeated names message\n";
      break;
    case RunStatus::FolderChanged:
      why << "the folder counted as changed\n";
      break;
    case RunStatus::JournalRefused:
      why << "the journal refused the run\n";
      break;
    case RunStatus::TrailingDotOrSpaceRefused:
    case RunStatus::DeviceNameRefused:
      why << "a refusal of Windows names\n";
      break;
    case RunStatus::Conflict:
      if (outcome->conflict_index != predicted.conflict_index) why << "conflict index\n";
      if (outcome->message != engine::kConflictMessage) why << "conflict message\n";
      break;
    case RunStatus::Done: {
      std::set<std::string> reported;
      for (const engine::FailedRename& f : outcome->failures) reported.insert(f.old_name);
      // Looks for files that were silently left behind. If "a.txt" moved away and "b.txt" became
      // "a.txt", the name is still there but the content differs, so nothing is reported.
      for (const std::string& name : selected) {
        // The same file under its old name: another file taking the name freed is no failure.
        const auto kept = after.find(name);
        if (kept != after.end() && kept->second == before.at(name) && reported.count(name) == 0) {
          why << "'" << Printable(name) << "' kept its name without a report\n";
        }
      }
      // Must come before the loop, which reads outcome->failures with the model's indexes and
      // would run past the end of a shorter list. The break leaves the switch, so the message
      // checks are skipped as well.
      if (outcome->failures.size() != predicted.failures.size()) {
        why << outcome->failures.size() << " failures, model " << predicted.failures.size() << "\n";
        break;
      }
      for (std::size_t k = 0; k < predicted.failures.size(); ++k) {
        // index is a position in selected, which gives the old name. Failures are compared
        // pairwise, so their order has to match the model's too.
        const auto& [index, failure] = predicted.failures[k];
        const engine::FailedRename& got = outcome->failures[k];
        if (got.old_name != selected[index] || got.result.error != Expected(failure)) {
          why << "failure " << k << ": '" << Printable(got.old_name) << "' reason "
              << static_cast<int>(got.result.error) << ", model '" << Printable(selected[index])
              << "' reason " << static_cast<int>(Expected(failure)) << "\n";
        }
      }
      const std::string headline =
          "有 " + std::to_string(predicted.failures.size()) + " 个文件未能更名 !";
      // rfind with position 0 tests for a prefix, so the message may go on after the headline. The
      // number in the headline is the model's count.
      if (!predicted.failures.empty() && outcome->message.rfind(headline, 0) != 0) {
        why << "failure report '" << outcome->message << "'\n";
      }
      if (predicted.failures.empty() && !outcome->message.empty()) why << "a message for success\n";
      break;
    }
  }
  return {true, why.str(), kind};
}

// Drops entries while the case still fails, so the printed listing is short.
Case Shrink(Case c) {
  // One greedy pass. After a successful removal i stays, because the next entry has moved into
  // that place; i advances when the entry turns out to be needed. Any mismatch counts as still
  // failing, so the small case may fail in another way than the first one did. Removing an entry
  // can also leave a link to it dangling.
  for (std::size_t i = 0; i < c.entries.size();) {
    Case smaller = c;
    smaller.entries.erase(smaller.entries.begin() + static_cast<std::ptrdiff_t>(i));
    if (!RunCase(smaller).mismatch.empty()) {
      c = std::move(smaller);
    } else {
      ++i;
    }
  }
  return c;
}

TEST(RandomizedRun, EveryRunKeepsEveryFileAndMatchesTheModel) {
  const std::uint64_t runs = EnvNumber("KESTROVA_MODEL_RUNS", 2000);
  const std::uint64_t first_seed = EnvNumber("KESTROVA_MODEL_SEED", 1);
  std::uint64_t started = 0;
  int reported = 0;
  std::map<std::string, int> tally;
  // Seeds whose case never starts don't count, so the loop may go through more seeds than runs. It
  // gives up after three failing cases, each of which costs a further run per entry for shrinking.
  for (std::uint64_t seed = first_seed; started < runs && reported < 3; ++seed) {
    const Case c = CaseMaker(seed).Make();
    const RunReport report = RunCase(c);
    started += report.started ? 1 : 0;
    if (report.started) ++tally[report.kind];
    // Looks at the mismatch whether or not the run started, so a wrong selection is reported even
    // when nothing was to be renamed.
    if (report.mismatch.empty()) continue;
    ++reported;
    const Case small = Shrink(c);
    // Prints the differences of the full case first, then the shrunk listing with the differences
    // from running that one afresh, since the two may not be the same.
    ADD_FAILURE() << "seed " << seed << " (KESTROVA_MODEL_SEED=" << seed
                  << " KESTROVA_MODEL_RUNS=1):\n"
                  << report.mismatch << " smallest failing listing:\n"
                  << Describe(small) << " " << RunCase(small).mismatch;
  }
  // Fails when the loop stopped early at three failures; otherwise started has reached runs
  // exactly, as it grows by at most one per seed.
  EXPECT_EQ(started, runs);
  // Shows how often each predicted outcome came up, so a change to the odds in CaseMaker that
  // starves one of them can be noticed.
  for (const auto& [kind, count] : tally) std::cout << "  " << kind << ": " << count << "\n";
}

}  // namespace
}  // namespace kestrova::reliability
