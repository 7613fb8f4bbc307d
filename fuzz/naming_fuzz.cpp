// New names: the padded number is exactly as long as the width, the name is
// the identifier and the padded number in the chosen order, and the number
// shows the wrapped sum's last digits. Widths stay within what a run admits
// and a little beyond, so memory is no concern.

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/naming.h"
#include "fuzz_check.h"
#include "reference_model.h"

using kestrova::engine::ComposeNewName;
using kestrova::engine::NewFileNames;
using kestrova::engine::PadNumber;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrova::fuzz::Bytes in(data, size);
  const std::int32_t width = static_cast<std::int32_t>(in.Word() % 1201) - 300;
  const auto start = static_cast<std::int32_t>(in.Word());
  const std::size_t index = in.Word();
  const bool in_front = (in.Byte() & 1) != 0;
  const std::string identifier = in.Piece('\n');
  const std::string number = in.Piece('\n');
  const std::string fill = in.Piece('\n').substr(0, 8);
  const std::string extension = in.Piece('\n');

  const std::string padded = PadNumber(number, "0", width);
  KESTROVA_FUZZ_CHECK(padded.size() == static_cast<std::size_t>(std::max(width, 0)));
  KESTROVA_FUZZ_CHECK(padded == kestrova::model::Pad(number, "0", width));
  KESTROVA_FUZZ_CHECK(PadNumber(number, fill, width) == kestrova::model::Pad(number, fill, width));

  const std::string base = ComposeNewName(identifier, index, start, width, in_front);
  KESTROVA_FUZZ_CHECK(base == kestrova::model::NewBase(identifier, index, start, width, in_front));
  KESTROVA_FUZZ_CHECK(base.size() == identifier.size() + std::max(width, 0));
  const std::string digits =
      in_front ? base.substr(identifier.size()) : base.substr(0, base.size() - identifier.size());
  KESTROVA_FUZZ_CHECK((in_front ? base.substr(0, identifier.size())
                                : base.substr(base.size() - identifier.size())) == identifier);
  const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(start) +
                                             static_cast<std::uint32_t>(index));
  const std::string sum_text = std::to_string(sum);
  if (digits.size() >= sum_text.size()) {
    // Zeros in front of the whole decimal text.
    const std::size_t zeros = digits.size() - sum_text.size();
    KESTROVA_FUZZ_CHECK(digits.substr(zeros) == sum_text);
    KESTROVA_FUZZ_CHECK(digits.find_first_not_of('0') >= zeros);
  } else {
    KESTROVA_FUZZ_CHECK(digits == sum_text.substr(sum_text.size() - digits.size()));
  }

  // The run's composer: the same name, the "." there whatever the extension.
  KESTROVA_FUZZ_CHECK(NewFileNames(identifier, extension, start, width, in_front).Of(index) ==
                      base + "." + extension);
  return 0;
}
