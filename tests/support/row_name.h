#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace kestrova::testing {

// Names a parameterised case after its row: the row's `name` (or `label`)
// member, the row itself when it is a text, its value when it is a number.
// GoogleTest takes only letters, digits and "_" in a name, so anything else
// becomes "_".
//   INSTANTIATE_TEST_SUITE_P(Names, SomeTest, ::testing::ValuesIn(kRows), RowName());
struct RowName {
  static std::string Sanitised(std::string_view text) {
    std::string name(text);
    for (char& c : name) {
      const bool ascii_word =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!ascii_word) c = '_';
    }
    return name;
  }

  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    if constexpr (requires { std::string_view(info.param.name); }) {
      return Sanitised(info.param.name);
    } else if constexpr (requires { std::string_view(info.param.label); }) {
      return Sanitised(info.param.label);
    } else if constexpr (std::is_integral_v<Row>) {
      return Sanitised(std::to_string(info.param));
    } else {
      return Sanitised(info.param);
    }
  }
};

}  // namespace kestrova::testing
