#include "app/CommandLine.h"
#include "app/ParentConsole.h"
#include "app/Startup.h"
#include "platform/memory.h"

int main(int argc, char* argv[]) {
  kestrova::platform::ReturnLargeBlocksWhenFreed();
  // The command line is read before any QApplication, so that --help,
  // --version and a bad path need no display.
  const kestrova::CommandLine command_line = kestrova::ReadCommandLine(argc, argv);
  // What it prints reaches the console it was started from (--help,
  // --version, --undo, a bad option or path).
  if (command_line.exit_status || command_line.undo_folder) kestrova::UseParentConsole();
  if (const auto status = kestrova::AnswerWithoutGui(command_line)) return *status;
  return kestrova::StartGui(argc, argv, command_line);
}
