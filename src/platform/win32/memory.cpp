#include "platform/memory.h"

namespace kestrova::platform {

// The Windows heap gives large blocks back to the system by itself.
void ReturnLargeBlocksWhenFreed() {}

}  // namespace kestrova::platform
