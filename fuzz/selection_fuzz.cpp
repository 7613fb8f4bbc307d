// The extension box's change handling, driven through a window that runs the
// handling again whenever its text changes, as the real one does. Whatever
// is typed and whatever the folder holds: the box settles, the selection,
// the label and the start button agree with the rules restated plainly, and
// the nesting stops at once.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/selection.h"
#include "fuzz_check.h"
#include "reference_model.h"

namespace {

namespace engine = kestrova::engine;

class FakeWindow final : public engine::ExtensionWindow {
 public:
  FakeWindow(std::string text, std::vector<std::string> names, std::vector<std::string> reserved)
      : text_(std::move(text)), names_(std::move(names)), reserved_(std::move(reserved)) {
    for (const std::string& name : names_) starts_.push_back(engine::ExtensionStart(name));
  }

  void Change() {
    ++depth_;
    max_depth_ = std::max(max_depth_, depth_);
    KESTROVA_FUZZ_CHECK(depth_ <= 2);
    engine::HandleExtensionChange(*this, reserved_, selected);
    --depth_;
  }

  std::string Text() override { return text_; }
  void SetText(std::string_view text) override {
    if (text == text_) return;  // setting the same text raises no change
    text_ = text;
    Change();
  }
  engine::NameList ListedNames() override {
    ++listed_;
    return {names_, starts_};
  }

  std::vector<std::string> SelectedNames() const {
    std::vector<std::string> chosen;
    for (const std::uint32_t index : selected) chosen.push_back(names_.at(index));
    return chosen;
  }
  void SetCountLabel(std::string_view text) override { label = text; }
  void SetStartEnabled(bool enabled) override { start_enabled = enabled; }
  void SetProgressPosition(std::int32_t position) override { progress = position; }

  engine::Selection selected = {7};  // left over
  std::string label;
  bool start_enabled = true;
  std::int32_t progress = -1;
  int listed_ = 0;
  int max_depth_ = 0;

 private:
  std::string text_;
  std::vector<std::string> names_;
  std::vector<std::string> reserved_;
  std::vector<std::uint32_t> starts_;
  int depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrova::fuzz::Bytes in(data, size);
  const bool check_reserved = (in.Byte() & 1) == 0;
  const std::string typed = in.Piece('\n');
  std::vector<std::string> names;
  while (!in.AtEnd() && names.size() < 64) names.push_back(in.Piece('\n'));

  std::vector<std::string> reserved;
  if (check_reserved)
    reserved.assign(engine::kReservedExtensions.begin(), engine::kReservedExtensions.end());
  FakeWindow window(typed, names, reserved);
  window.Change();

  const std::string settled = check_reserved ? kestrova::model::SettledExtensionText(typed)
                                             : (typed.size() > 4 ? std::string() : typed);
  KESTROVA_FUZZ_CHECK(window.Text() == settled);
  KESTROVA_FUZZ_CHECK(window.max_depth_ == (settled == typed ? 1 : 2));
  KESTROVA_FUZZ_CHECK(window.listed_ >= 1);

  const std::vector<std::string> expected = kestrova::model::Select(names, settled);
  KESTROVA_FUZZ_CHECK(window.SelectedNames() == expected);
  KESTROVA_FUZZ_CHECK(engine::SelectByExtension(names, settled) == expected);
  KESTROVA_FUZZ_CHECK(window.label == "该工作目录中含（*." + kestrova::model::Lower(settled) +
                                          "）文件：" + std::to_string(expected.size()) + " 个");
  const bool may_start = !expected.empty() && !settled.empty();
  KESTROVA_FUZZ_CHECK(window.start_enabled == may_start);
  KESTROVA_FUZZ_CHECK((window.progress == 0) == may_start);

  for (const std::string& name : names) {
    const std::string_view part = engine::ExtensionPart(name);
    KESTROVA_FUZZ_CHECK(part == kestrova::model::ExtensionPartOf(name));
    KESTROVA_FUZZ_CHECK(name.ends_with(part));
  }
  return 0;
}
