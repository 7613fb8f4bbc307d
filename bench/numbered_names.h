#pragma once

#include <algorithm>
#include <string>
#include <vector>

// identifier + the index padded to seven digits + ".txt", for each of `count` files.
inline std::vector<std::string> NumberedNames(const std::string& identifier, std::size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    names.push_back(identifier + std::string(7 - std::min<std::size_t>(7, number.size()), '0') +
                    number + ".txt");
  }
  return names;
}
