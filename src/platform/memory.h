#pragma once

namespace kestrova::platform {

// Large blocks (a folder's names, their sort keys, a plan's pieces) go back
// to the system as soon as they are freed. Called once, at the start.
void ReturnLargeBlocksWhenFreed();

}  // namespace kestrova::platform
