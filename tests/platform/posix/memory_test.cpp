#include "platform/memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace kestrova::platform {
namespace {

#ifdef __GLIBC__
void* Filled(std::size_t bytes) {
  void* block = std::malloc(bytes);
  std::memset(block, 1, bytes);
  return block;
}

// A folder of a million names read again after a larger block (the last
// reading's names) was freed: its blocks are mapped of their own, and so go
// back to the system when freed, rather than come from a heap that keeps
// the room.
TEST(LargeBlocksTest, AreMappedOfTheirOwnAfterALargerOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator takes the place of glibc's";
#endif
  ReturnLargeBlocksWhenFreed();
  void* volatile larger = Filled(16 << 20);
  std::free(larger);
  const std::size_t mapped_before = mallinfo2().hblkhd;
  void* volatile block = Filled(2 << 20);
  EXPECT_GE(mallinfo2().hblkhd, mapped_before + (2 << 20));
  std::free(block);
  EXPECT_EQ(mallinfo2().hblkhd, mapped_before);
}
#endif

}  // namespace
}  // namespace kestrova::platform
