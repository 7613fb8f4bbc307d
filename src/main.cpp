#include <QApplication>
#include <cstdio>
#include <memory>

#include "CommandLine.h"
#include "Startup.h"

int main(int argc, char* argv[]) {
  // The command line is read before any QApplication, so that --help,
  // --version and a bad path need no display.
  const kestrova::CommandLine command_line = kestrova::ReadCommandLine(argc, argv);
  std::fputs(command_line.standard_output.c_str(), stdout);
  if (!command_line.error.empty()) {
    std::fprintf(stderr, "kestrova: %s\n", command_line.error.c_str());
    if (command_line.usage_after_error) std::fputs(kestrova::UsageText().c_str(), stderr);
  }
  const bool display = kestrova::HasDisplay(command_line);
  if (command_line.exit_status && !(command_line.error_in_dialog && display))
    return *command_line.exit_status;
  if (!display) {
    std::fprintf(stderr, "%s\n", kestrova::NoDisplayLine().c_str());
    return 1;
  }
  const auto app = [&] {
    const kestrova::DisplayFailureExit on_failure;
    return std::make_unique<QApplication>(argc, argv);
  }();
  return kestrova::StartKestrova(command_line);
}
