#pragma once

// A property every input must keep. Under libFuzzer a broken one aborts, so
// the fuzzer keeps the input; in the corpus replay test it fails the case.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova::fuzz {

[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t Word() {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = w << 8 | Byte();
    return w;
  }
  // Up to the next byte equal to `separator`, or the rest.
  std::string Piece(char separator) {
    std::string piece;
    while (pos_ < size_ && static_cast<char>(data_[pos_]) != separator) {
      piece += static_cast<char>(data_[pos_++]);
    }
    if (pos_ < size_) ++pos_;
    return piece;
  }
  bool AtEnd() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace kestrova::fuzz

#define KESTROVA_FUZZ_CHECK(condition) \
  ((condition) ? void() : ::kestrova::fuzz::CheckFailed(#condition, __FILE__, __LINE__))
