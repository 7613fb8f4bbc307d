// The one table from errno to the reason the user is told.
#include "platform/errno_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "support/row_name.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;

using engine::FileError;
using engine::FileResult;

struct ErrnoRow {
  const char* name;
  int error;
  FileError expected;
};
void PrintTo(const ErrnoRow& row, std::ostream* out) {
  *out << row.name;
}

class ErrnoMappingTest : public ::testing::TestWithParam<ErrnoRow> {};

TEST_P(ErrnoMappingTest, GivesTheReason) {
  const ErrnoRow& row = GetParam();

  const FileResult result = ResultFromErrno(row.error);

  EXPECT_EQ(result.error, row.expected);
  // Only the catch-all carries the system's words, and always carries them.
  EXPECT_EQ(result.system_message,
            row.expected == FileError::Other ? std::strerror(row.error) : "");
}

INSTANTIATE_TEST_SUITE_P(Renamer, ErrnoMappingTest,
                         ::testing::ValuesIn(std::vector<ErrnoRow>{
                             {"EEXIST", EEXIST, FileError::TargetExists},
                             {"ENOTEMPTY", ENOTEMPTY, FileError::TargetExists},
                             {"ENOENT", ENOENT, FileError::NotFound},
                             {"EACCES", EACCES, FileError::PermissionDenied},
                             {"EPERM", EPERM, FileError::PermissionDenied},
                             {"EROFS", EROFS, FileError::ReadOnly},
                             {"ENAMETOOLONG", ENAMETOOLONG, FileError::NameTooLong},
                             {"EINVAL", EINVAL, FileError::InvalidName},
                             {"EILSEQ", EILSEQ, FileError::InvalidName},
                             {"EBUSY", EBUSY, FileError::InUse},
                             {"ENOSPC", ENOSPC, FileError::NoSpace},
                             {"ENOTDIR", ENOTDIR, FileError::NotAFolder},
                             {"ELOOP", ELOOP, FileError::SymbolicLink},
                             {"EXDEV", EXDEV, FileError::Other},
                             {"EIO", EIO, FileError::Other},
                         }),
                         RowName());

// The bracketed text of the command line stays English when the user's
// locale, the one this program is for, would have the C library speak Chinese.
TEST(EnglishErrnoText, IsEnglishWhateverTheLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "zh_CN.UTF-8") == nullptr) {
#ifdef _WIN32
    GTEST_SKIP() << "the C runtime's messages are English in every language";
#else
    FAIL() << "zh_CN.UTF-8 is not generated here (scripts/setup.sh generates it)";
#endif
  }
  const std::string in_locale = std::strerror(ENOENT);
  const std::string english = EnglishErrnoText(ENOENT);
  const std::string denied = EnglishErrnoText(EACCES);
  std::setlocale(LC_ALL, previous.c_str());
#ifndef _WIN32
  EXPECT_NE(in_locale, english) << "the locale in effect would have given English anyway";
#endif
  EXPECT_EQ(english, "No such file or directory");
  EXPECT_EQ(denied, "Permission denied");
}

}  // namespace
}  // namespace kestrova::platform
