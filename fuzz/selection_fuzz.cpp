// The extension box's change handling as a value. Whatever is typed and
// whatever the folder holds: the text settles, the selection, the label, the
// start button and the bar agree with the rules restated plainly, and the
// run that emptying the box starts settles at once with the same outcome.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/selection.h"
#include "fuzz_check.h"
#include "reference_model.h"

namespace {

namespace engine = kestrova::engine;

bool SameOutcome(const engine::ExtensionChoice& a, const engine::ExtensionChoice& b) {
  return a.text == b.text && a.chosen == b.chosen && a.label == b.label &&
         a.may_start == b.may_start && a.progress_position == b.progress_position;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrova::fuzz::Bytes in(data, size);
  const bool check_reserved = (in.Byte() & 1) == 0;
  const std::string typed = in.Piece('\n');
  std::vector<std::string> names;
  while (!in.AtEnd() && names.size() < 64) names.push_back(in.Piece('\n'));
  std::vector<engine::ExtensionKey> keys;
  for (const std::string& name : names) keys.push_back(engine::ExtensionKeyOf(name));
  const engine::NameList listed{names, keys};

  std::vector<std::string> reserved;
  if (check_reserved)
    reserved.assign(engine::kReservedExtensions.begin(), engine::kReservedExtensions.end());
  // A selection left over from an earlier keystroke lends its room only.
  const engine::ExtensionChoice choice =
      engine::ChooseByExtension(typed, listed, reserved, engine::Selection{7, 0});

  const std::string settled = check_reserved ? kestrova::model::SettledExtensionText(typed)
                                             : (typed.size() > 4 ? std::string() : typed);
  KESTROVA_FUZZ_CHECK(choice.text == settled);
  KESTROVA_FUZZ_CHECK(choice.empties_box == (settled != typed));
  if (choice.empties_box) {
    // The window empties the box, which runs the handling again, nested.
    const engine::ExtensionChoice nested = engine::ChooseByExtension(choice.text, listed, reserved);
    KESTROVA_FUZZ_CHECK(!nested.empties_box);
    KESTROVA_FUZZ_CHECK(SameOutcome(nested, choice));
  }

  const std::vector<std::string> expected = kestrova::model::Select(names, settled);
  std::vector<std::string> chosen;
  for (const std::uint32_t index : choice.chosen) chosen.push_back(names.at(index));
  KESTROVA_FUZZ_CHECK(chosen == expected);
  KESTROVA_FUZZ_CHECK(choice.label == "该工作目录中含（*." + kestrova::model::Lower(settled) +
                                          "）文件：" + std::to_string(expected.size()) + " 个");
  const bool may_start = !expected.empty() && !settled.empty();
  KESTROVA_FUZZ_CHECK(choice.may_start == may_start);
  KESTROVA_FUZZ_CHECK(choice.progress_position ==
                      (may_start ? std::optional<std::int32_t>(0) : std::nullopt));

  for (const std::string& name : names) {
    const std::string_view part = engine::ExtensionPart(name);
    KESTROVA_FUZZ_CHECK(part == kestrova::model::ExtensionPartOf(name));
    KESTROVA_FUZZ_CHECK(name.ends_with(part));
  }
  return 0;
}
