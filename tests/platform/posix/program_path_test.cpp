/*
 * Checks how a program file's path is cut down to its folder, with one table row for each shape of
 * path.
 */
#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/row_name.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;

struct ProgramPathRow {
  const char* name;
  std::string program_file;
  std::string folder;
};
void PrintTo(const ProgramPathRow& row, std::ostream* out) {
  *out << row.name;
}

class ProgramPathTest : public ::testing::TestWithParam<ProgramPathRow> {};

TEST_P(ProgramPathTest, IsThePathWithoutItsLastPart) {
  EXPECT_EQ(FolderOfProgramFile(GetParam().program_file), GetParam().folder);
}

// Slashes at the end go before the last part is cut, so "/a/b/" gives "/a", and those left before
// the name go too, except at the root, which stays "/". A bare name gives ".", the current folder,
// but an empty path stays empty, so an unknown place is not mistaken for it.
INSTANTIATE_TEST_SUITE_P(ProgramPath, ProgramPathTest,
                         ::testing::ValuesIn(std::vector<ProgramPathRow>{
                             {"Nested", "/opt/k/kestrova", "/opt/k"},
                             {"AtTheRoot", "/kestrova", "/"},
                             {"OneFolderDown", "/bin/kestrova", "/bin"},
                             {"TrailingSlash", "/a/b/", "/a"},
                             {"DoubledSlashBeforeTheName", "/opt//kestrova", "/opt"},
                             {"DoubledSlashAtTheRoot", "//kestrova", "/"},
                             {"TheRootItself", "/", "/"},
                             {"NonUtf8Folder", "/opt/\xd6\xd0/kestrova", "/opt/\xd6\xd0"},
                             {"NoFolder", "kestrova", "."},
                             {"Unknown", "", ""},
                         }),
                         RowName());

}  // namespace
}  // namespace kestrova::platform
