#include "app/CommandLine.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <map>
#include <vector>

#include "app/UndoCommand.h"
#include "engine/ascii.h"
#include "engine/file_error.h"
#include "engine/selection.h"
#include "engine/visible_text.h"
#include "platform/errno_reason.h"
#include "platform/listing.h"
#include "platform/name_text.h"
#include "platform/paths.h"
#include "platform/start_path.h"

namespace kestrova {
namespace {

constexpr int kUsageError = 2;

// Qt's own options, which QApplication takes from the same command line; they
// are known here so that they are not refused, and left out of --help.
constexpr const char* kQtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "display",
    "geometry",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "title",
    "name",
    "style",
    "stylesheet",
    "session",
    "qmljsdebugger",
};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Stands for an argument whose bytes do not survive decoding, so that the
// parser can place it and the bytes can be taken from argv afterwards.
// Stands for an argument whose bytes would not survive decoding. It begins
// with a lone surrogate, which decoding never gives, so no argument that is
// passed as text can look like one.
QString Placeholder(int index) {
  // argv[2] becomes U+D800 followed by "2": the index keeps placeholders apart, and with no
  // leading dash the parser takes each for a path or an option's value.
  return QChar(0xD800) + QString::number(index);
}

QString Decoded(const char* argument) {
  return platform::NameToText(argument);
}

bool SurvivesDecoding(const char* argument) {
  return platform::TextToName(Decoded(argument)) == argument;
}

// The reason in Chinese, then the same in English in brackets.
std::string CannotOpen(const std::string& path, const std::string& reason,
                       const std::string& english) {
  return "无法打开 " + engine::Quoted(path) + "：" + reason + " (" + english + ")";
}

std::string CannotOpen(const std::string& path, int error) {
  return CannotOpen(path, engine::PathReasonText(platform::ResultFromErrno(error)),
                    platform::EnglishErrnoText(error));
}

// Fills out.start from a FOLDER or FILE argument, or out.error with why not.
bool TakePath(const std::string& path, CommandLine& out) {
  const platform::StartPath start = platform::ResolveStartPath(path);
  if (start.neither_folder_nor_file) {
    out.error = CannotOpen(path, "既不是文件夹也不是普通文件", "not a folder or a regular file");
    return false;
  }
  if (start.error != 0) {
    out.error = CannotOpen(path, start.error);
    return false;
  }
  out.start.folder = start.folder;
  if (!start.file_name.empty())
    out.start.extension = std::string(engine::ExtensionPart(start.file_name));
  return true;
}

// The option as it was written, one dash or two.
std::string UnknownOptionText(const QStringList& arguments, const QString& name) {
  // The parser reports names without dashes or value, so the arguments are searched for the
  // spelling: for the name "colour", "-colour=red" gives "-colour". Two dashes are the fallback
  // when nothing matches.
  for (const QString& argument : arguments) {
    const QString option = argument.section(QLatin1Char('='), 0, 0);
    if (option == QStringLiteral("--") + name || option == QStringLiteral("-") + name)
      return platform::TextToName(option);
  }
  return "--" + platform::TextToName(name);
}

}  // namespace

std::string VersionLine() {
  return "Kestrova " KESTROVA_VERSION;
}

std::string CommandLineUsage() {
  return "用法 Usage: kestrova [选项 OPTION] [文件夹 FOLDER | 文件 FILE]\n"
         "\n"
         "为同一文件夹中同一类型的文件批量编号更名。\n"
         "Give every file of one type in one folder a new numbered name.\n"
         "\n"
         "给出文件夹时，窗口在该文件夹打开；给出文件时，窗口在文件所在的文件夹打开，\n"
         "并把文件的扩展名填入扩展名框。不给出时，窗口在当前文件夹打开。\n"
         "With a FOLDER the window opens on it; with a FILE it opens on the file's\n"
         "folder with the file's extension typed into the extension box. With\n"
         "neither it opens on the current folder.\n"
         "\n"
         "选项 Options:\n"
         "  -h, --help      显示本帮助并退出  show this help and exit\n"
         "  -v, --version   显示版本并退出    show the version and exit\n"
         "      --undo [FOLDER]\n"
         "                  撤销文件夹 (默认为当前文件夹) 中的上次更名，不需要显示器\n"
         "                  undo the last run in FOLDER (default: the current\n"
         "                  folder), with no display needed; exit status 0 when\n"
         "                  every file went back, 1 when some did not, 2 when\n"
         "                  there was nothing to undo or the journal is damaged\n"
         "\n"
         "退出状态 Exit status:\n"
         "  0  正常结束 (也包括已有一个 Kestrova 在运行时)\n"
         "     success (also when another copy is already running)\n"
         "  1  没有可显示窗口的显示器  no display to show the window on\n"
         "  2  选项或路径有误  a bad option or path\n"
         "\n"
         "手册 Manual: man kestrova\n";
}

namespace {

// argv as text for the parser, each argument whose bytes do not survive
// decoding stood for by a placeholder, kept with its index into argv.
struct DecodedArguments {
  QStringList texts;
  std::map<QString, int> placeholders;

  // argv must be the array Decode read, since a placeholder leads back to it by index. Other paths
  // passed the round trip, so encoding them gives their original bytes.
  std::string Bytes(const QString& text, char** argv) const {
    const auto raw = placeholders.find(text);
    return raw != placeholders.end() ? std::string(argv[raw->second]) : platform::TextToName(text);
  }
};

DecodedArguments Decode(int argc, char** argv) {
  DecodedArguments decoded;
  for (int i = 0; i < argc; ++i) {
    // argv[0] is the program name, which the parser skips, so it never has to be turned back into
    // bytes.
    if (i == 0 || SurvivesDecoding(argv[i])) {
      decoded.texts << Decoded(argv[i]);
    } else {
      decoded.texts << Placeholder(i);
      decoded.placeholders.emplace(decoded.texts.back(), i);
    }
  }
  return decoded;
}

// The program's own options, and Qt's, which are known so as not to be refused.
struct Options {
  QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
  QCommandLineOption version{QStringList{QStringLiteral("v"), QStringLiteral("version")}};
  QCommandLineOption undo{QStringLiteral("undo")};
  // Not added in AddTo: the parser's option of this name comes from kQtOptionsWithValue, and this
  // one only lends its name to the isSet query in ReadCommandLine. The parser refuses a second
  // option with the same name.
  QCommandLineOption platform{QStringLiteral("platform"), {}, QStringLiteral("name")};

  // In the mode set here "-vh" is one unknown option named vh, not -v and -h together.
  void AddTo(QCommandLineParser& parser) const {
    // Qt's options come with one dash (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(undo);
    for (const char* name : kQtOptionsWithValue) {
      // The value name makes the parser take the next argument as the value; without it,
      // "offscreen" in "-platform offscreen" would be read as the path to open.
      QCommandLineOption option(QString::fromLatin1(name), {}, QStringLiteral("value"));
      option.setFlags(QCommandLineOption::HiddenFromHelp);
      parser.addOption(option);
    }
    for (const char* name : kQtFlags) {
      QCommandLineOption option(QString::fromLatin1(name));
      option.setFlags(QCommandLineOption::HiddenFromHelp);
      parser.addOption(option);
    }
    // Only describes the argument for the parser's help and sets no limit, so FromPaths does the
    // counting.
    parser.addPositionalArgument(QStringLiteral("path"), {}, QStringLiteral("[FOLDER | FILE]"));
  }
};

CommandLine Ending(int exit_status) {
  CommandLine out;
  out.exit_status = exit_status;
  return out;
}

// What the paths given ask for: one folder or file to open, or --undo's folder.
CommandLine FromPaths(const std::vector<std::string>& paths, bool undo, CommandLine out) {
  if (paths.size() > 1) {
    out.error = "只能打开一个文件夹或文件，却给出了 " + std::to_string(paths.size()) +
                " 个 (give one FOLDER or FILE, not " + std::to_string(paths.size()) + ")";
    out.error_in_dialog = true;
    out.exit_status = kUsageError;
    return out;
  }
  if (undo) {
    // --undo takes no value of its own: its folder is the positional path, so "--undo photos" and
    // "photos --undo" mean the same.
    out.undo_folder =
        platform::FolderAsTheJournalNamesIt(paths.empty() ? std::string(".") : paths.front());
    // Marks a run without a window; the real status comes from UndoFromCommandLine, which
    // AnswerWithoutGui calls before it looks at this field.
    out.exit_status = 0;
    return out;
  }
  if (paths.size() == 1 && !TakePath(paths.front(), out)) {
    out.error_in_dialog = true;
    out.exit_status = kUsageError;
  }
  return out;
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
  const DecodedArguments arguments = Decode(argc, argv);
  QCommandLineParser parser;
  const Options options;
  options.AddTo(parser);

  if (!parser.parse(arguments.texts)) {
    CommandLine out = Ending(kUsageError);
    const QStringList unknown = parser.unknownOptionNames();
    // One line, not the whole usage, which would push the line out of sight.
    out.error = unknown.isEmpty()
                    ? "选项有误 (" + platform::TextToName(parser.errorText()) + ")"
                    : "未知选项 " +
                          engine::Quoted(UnknownOptionText(arguments.texts, unknown.first())) +
                          " (unknown option)";
    out.error += "，" + TryHelp();
    return out;
  }
  if (parser.isSet(options.help)) {
    CommandLine out = Ending(0);
    out.standard_output = CommandLineUsage();
    return out;
  }
  if (parser.isSet(options.version)) {
    CommandLine out = Ending(0);
    out.standard_output = VersionLine() + "\n";
    return out;
  }
  CommandLine out;
  out.platform_given = parser.isSet(options.platform.names().first());
  std::vector<std::string> paths;
  for (const QString& argument : parser.positionalArguments())
    paths.push_back(arguments.Bytes(argument, argv));
  return FromPaths(paths, parser.isSet(options.undo), std::move(out));
}

std::optional<int> AnswerWithoutGui(const CommandLine& command_line) {
  if (command_line.undo_folder) return UndoFromCommandLine(*command_line.undo_folder);
  std::fputs(command_line.standard_output.c_str(), stdout);
  if (!command_line.error.empty()) {
    std::fprintf(stderr, "kestrova: %s\n", command_line.error.c_str());
  }
  const bool display = HasDisplay(command_line);
  if (command_line.exit_status && !(command_line.error_in_dialog && display))
    return command_line.exit_status;
  if (!display) {
    std::fprintf(stderr, "%s\n", NoDisplayLine().c_str());
    return 1;
  }
  return std::nullopt;
}

// An empty variable counts as unset. Only the setting is looked at, not whether the display opens;
// that shows when QApplication is made, under DisplayFailureExit.
bool HasDisplay(const CommandLine& command_line) {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!qEnvironmentVariableIsEmpty(variable)) return true;
  return command_line.platform_given;
}

std::string NoDisplayLine() {
  return "kestrova: 没有可显示窗口的显示器 (no display to show the window on: neither DISPLAY "
         "nor WAYLAND_DISPLAY is set)，" +
         TryHelp();
}

std::string TryHelp() {
  return "请用 --help 查看用法 (try --help)";
}

}  // namespace kestrova
