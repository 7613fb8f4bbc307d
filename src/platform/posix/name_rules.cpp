#include "platform/name_rules.h"

namespace kestrova::platform {

engine::NameRules FileNameRules() {
  // A "/" would send files into another folder, a NUL would cut the name short.
  return {.refused_in_identifier = {"/\0", 2},
          .identifier_message =
              "文件名标识符中不能含有 “/” 或空字符 ! 不能更名 ! 请更改文件名标识符 ！"};
}

}  // namespace kestrova::platform
