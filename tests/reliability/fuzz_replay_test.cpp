// Replays every input of one fuzz target's committed corpus through its
// LLVMFuzzerTestOneInput; a broken property fails that input's case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kestrova::fuzz {

struct PropertyBroken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void CheckFailed(const char* condition, const char* file, int line) {
  throw PropertyBroken(std::string(file) + ":" + std::to_string(line) + ": " + condition);
}

namespace {

std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(KESTROVA_CORPUS)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class CorpusReplay : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(CorpusReplay, KeepsEveryProperty) {
  std::ifstream in(GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  try {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  } catch (const PropertyBroken& broken) {
    ADD_FAILURE() << broken.what();
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name = info.param.filename().string();
  std::replace_if(
      name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
  return name;
}

// Named after the target, so the cases of the three replay tests never share a name.
#define KESTROVA_REPLAY_CORPUS(target) \
  INSTANTIATE_TEST_SUITE_P(target, CorpusReplay, ::testing::ValuesIn(CorpusFiles()), CaseName)
KESTROVA_REPLAY_CORPUS(KESTROVA_CORPUS_NAME);

}  // namespace
}  // namespace kestrova::fuzz
