#pragma once

#include <string>
#include <string_view>

namespace kestrova::platform {

// The folder of a program file's full path: the path without its last part,
// with a trailing "/" only at the root ("/opt/k" for "/opt/k/kestrova", "/"
// for "/kestrova").
std::string FolderOfProgramFile(std::string_view program_file);

}  // namespace kestrova::platform
