#pragma once

#include <optional>
#include <string>

namespace kestrova {

// Where the main window opens: a folder (raw bytes; empty: the process's
// current folder) and the text typed into the extension box once it is open
// (empty: none).
struct StartPlace {
  std::string folder;
  std::string extension;
};

// What the command line asks for, read before any window or display exists.
struct CommandLine {
  // Set when the program ends without its window, with this exit status.
  std::optional<int> exit_status;
  std::string standard_output;  // printed before ending (--help, --version)
  std::string error;            // one line for standard error
  // A bad path is also told in the error dialog, when a display is there.
  bool error_in_dialog = false;
  // Qt was told its platform on the command line (-platform NAME).
  bool platform_given = false;
  StartPlace start;
  // --undo: the folder whose last run to undo, without a window.
  std::optional<std::string> undo_folder;
};

// Reads "kestrova [OPTION]... [FOLDER | FILE]". Paths are taken as the bytes
// of argv, so a name that is not valid UTF-8 still opens; a relative path is
// taken from the process's current folder.
CommandLine ReadCommandLine(int argc, char** argv);

// Prints what the command line gives for standard output and standard error,
// and returns the exit status when the program ends here, without a GUI:
// an option that needs no display, a bad path with no display to show it on,
// or no display at all (one line, 1).
std::optional<int> AnswerWithoutGui(const CommandLine& command_line);

// What --help prints: the options and exit statuses, in Chinese and English.
std::string CommandLineUsage();
// "Kestrova 1.1.0.0"
std::string VersionLine();

// Whether the GUI has somewhere to show its window: a display named in the
// environment, or a Qt platform chosen by QT_QPA_PLATFORM or -platform.
bool HasDisplay(const CommandLine& command_line);
// The line for standard error when it has not.
std::string NoDisplayLine();
// "请用 --help 查看用法 (try --help)", which ends a line about a bad command line.
std::string TryHelp();

}  // namespace kestrova
