#include "app/CommandLine.h"
#include "app/Startup.h"
#include "platform/memory.h"

int main(int argc, char* argv[]) {
  kestrova::platform::ReturnLargeBlocksWhenFreed();
  // The command line is read before any QApplication, so that --help,
  // --version and a bad path need no display.
  const kestrova::CommandLine command_line = kestrova::ReadCommandLine(argc, argv);
  if (const auto status = kestrova::AnswerWithoutGui(command_line)) return *status;
  return kestrova::StartGui(argc, argv, command_line);
}
