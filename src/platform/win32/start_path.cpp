#include "platform/start_path.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "platform/listing.h"
#include "platform/name_text.h"
#include "platform/paths.h"

namespace kestrova::platform {
namespace {

// The folder in the tree's form ("C:\\a\\b", "C:\\" at a root), once it is
// known that it can be listed and entered.
StartPath EnterableFolder(const QString& folder) {
  StartPath start;
  const std::string native =
      NormalisedFolder(TextToName(QDir::toNativeSeparators(QFileInfo(folder).canonicalFilePath())));
  if (!CanEnterFolder(native)) {
    start.error = EACCES;
  } else {
    start.folder = native;
  }
  return start;
}

// Explorer starts "kestrova.exe" "%V", and %V of a drive's root is C:\ (so
// "C:\" on the command line), whose closing \" the command line's rules take
// for a quote: the path arrives as C:". No Windows name holds a quote; it
// stood for the backslash.
std::string AsTyped(const std::string& path) {
  if (path.empty() || path.back() != '"') return path;
  return path.substr(0, path.size() - 1) + '\\';
}

}  // namespace

StartPath ResolveStartPath(const std::string& typed) {
  StartPath start;
  const std::string path = AsTyped(typed);
  const QFileInfo info(NameToText(path));
  if (path.empty() || !info.exists()) {
    start.error = ENOENT;
    return start;
  }
  if (info.isDir()) return EnterableFolder(info.absoluteFilePath());
  if (!info.isFile()) {
    start.neither_folder_nor_file = true;
    return start;
  }
  start = EnterableFolder(info.absolutePath());
  if (start.ok()) start.file_name = TextToName(info.fileName());
  return start;
}

std::string FolderAsTheJournalNamesIt(const std::string& path) {
  return NormalisedFolder(TextToName(
      QDir::toNativeSeparators(QFileInfo(NameToText(AsTyped(path))).absoluteFilePath())));
}

}  // namespace kestrova::platform
