// The one table from errno to the reason the user is told.
#include "platform/errno_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/row_name.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;

using engine::RenameError;
using engine::RenameResult;

// The errno is also spelled out as text, because the macro leaves only a number that would not
// identify the row in the test output.
struct ErrnoRow {
  const char* name;
  int error;
  RenameError expected;
};
void PrintTo(const ErrnoRow& row, std::ostream* out) {
  *out << row.name;
}

class ErrnoMappingTest : public ::testing::TestWithParam<ErrnoRow> {};

TEST_P(ErrnoMappingTest, GivesTheReason) {
  const ErrnoRow& row = GetParam();

  // The error number is passed in, so no system call has to fail for a row to be tested.
  const RenameResult result = ResultFromErrno(row.error);

  // EPERM, for example, must give PermissionDenied with an empty message, while EIO must give
  // Other with the text of strerror(EIO).
  EXPECT_EQ(result.error, row.expected);
  // Only the catch-all carries the system's words, and always carries them.
  EXPECT_EQ(result.system_message,
            row.expected == RenameError::Other ? std::strerror(row.error) : "");
}

// Several numbers may share one reason: a rename onto a folder that is not empty can be reported
// as EEXIST or as ENOTEMPTY, and both must read as TargetExists. EXDEV and EIO are here for the
// catch-all, so a number that gains a reason of its own needs its row changed too.
INSTANTIATE_TEST_SUITE_P(Renamer, ErrnoMappingTest,
                         ::testing::ValuesIn(std::vector<ErrnoRow>{
                             {"EEXIST", EEXIST, RenameError::TargetExists},
                             {"ENOTEMPTY", ENOTEMPTY, RenameError::TargetExists},
                             {"ENOENT", ENOENT, RenameError::NotFound},
                             {"EACCES", EACCES, RenameError::PermissionDenied},
                             {"EPERM", EPERM, RenameError::PermissionDenied},
                             {"EROFS", EROFS, RenameError::ReadOnly},
                             {"ENAMETOOLONG", ENAMETOOLONG, RenameError::NameTooLong},
                             {"EINVAL", EINVAL, RenameError::InvalidName},
                             {"EILSEQ", EILSEQ, RenameError::InvalidName},
                             {"EBUSY", EBUSY, RenameError::InUse},
                             {"ENOSPC", ENOSPC, RenameError::NoSpace},
                             {"ENOTDIR", ENOTDIR, RenameError::NotAFolder},
                             {"ELOOP", ELOOP, RenameError::SymbolicLink},
                             {"EXDEV", EXDEV, RenameError::Other},
                             {"EIO", EIO, RenameError::Other},
                         }),
                         RowName());

}  // namespace
}  // namespace kestrova::platform
