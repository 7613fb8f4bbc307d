#include "platform/name_rules.h"

namespace kestrova::platform {
namespace {

// The characters Windows refuses in a name: "\", "/" and ":" would also send
// files into another folder or onto another drive; the control characters
// (1 to 31) and NUL.
constexpr char kRefused[] =
    "<>:\"/\\|?*"
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f";

}  // namespace

engine::NameRules FileNameRules() {
  // sizeof counts the closing NUL, which is refused too.
  return {.refused_in_identifier = {kRefused, sizeof kRefused},
          .identifier_message =
              "文件名标识符中不能含有 “<”、“>”、“:”、“\"”、“/”、“\\”、“|”、“?”、"
              "“*”、控制字符或空字符 ! 不能更名 ! 请更改文件名标识符 ！",
          .refuses_trailing_dot_or_space = true,
          .refuses_device_names = true,
          .counts_utf16_units = true};
}

}  // namespace kestrova::platform
