#include "platform/memory.h"

#include <malloc.h>

namespace kestrova::platform {

void ReturnLargeBlocksWhenFreed() {
#ifdef __GLIBC__
  // glibc otherwise raises the size from which it maps a block of its own to
  // the largest block freed so far (up to 32 MB), and smaller blocks then
  // come from the heap, whose freed room it seldom gives back: a million
  // names read again would sit beside the room of the last reading.
  constexpr int kLargeBlock = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

}  // namespace kestrova::platform
