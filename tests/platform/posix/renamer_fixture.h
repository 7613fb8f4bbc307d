#pragma once

// The no-replace renamer on a real temporary folder: the set-up of the tests
// of what it does and of the tests of its fallbacks.

#include <gtest/gtest.h>

#include <memory>

#include "platform/posix/renamer_seam.h"
#include "platform/renamer.h"
#include "support/temp_folder.h"

namespace kestrova::platform {

using engine::FileError;
using engine::FileResult;

// A real temporary folder and the renamer opened on it, making the system's
// calls or those a test scripts.
class RenamerOnAFolder : public ::testing::Test {
 protected:
  RenamerOnAFolder() : renamer_(MakeNoReplaceRenamer(ListedFolder::Open(folder_.path()))) {}
  explicit RenamerOnAFolder(const posix::RenameCalls& calls)
      : renamer_(posix::MakeNoReplaceRenamer(ListedFolder::Open(folder_.path()), calls)) {}

  testing::TempFolder folder_;
  std::unique_ptr<engine::FolderRenamer> renamer_;
};

}  // namespace kestrova::platform
