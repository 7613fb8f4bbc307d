#pragma once

#include <QListWidget>
#include <optional>
#include <string>

#include "widgets/FileListBox.h"

namespace kestrova::widgets {

// The folder tree: the current folder's path from the root down, then its
// subfolders sorted for display (hidden ones left out). Opening an entry
// (double-click or Enter) makes it the current folder.
class DirectoryListBox : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 16;
  static constexpr int kIndent = 8;  // pixels per level
  // Each entry's folder, raw bytes in a QByteArray, and its level from the root.
  static constexpr int kFolderRole = Qt::UserRole;
  static constexpr int kLevelRole = Qt::UserRole + 1;

  explicit DirectoryListBox(QWidget* parent = nullptr);

  void setFileList(FileListBox* file_list) { file_list_ = file_list; }

  // An absolute folder in the system's form (platform/paths.h): "/" or "C:\" at
  // the root, no trailing separator elsewhere.
  const std::string& directory() const { return directory_; }

  // Rebuilds the list on the folder, gives the folder to the linked file list
  // and only then raises changed(). A folder that cannot be entered leaves the
  // tree on the folder it showed before, rebuilt, and changed() is still
  // raised; the file list is not touched then. Opening the current folder
  // itself changes nothing. Folders are compared byte for byte.
  void setDirectory(const std::string& folder);

  // The folder of an entry.
  std::string folderAt(int row) const;
  // Opens an entry, as a double-click or Enter on it does.
  void openRow(int row);

 signals:
  void changed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Lists the folder again; with `keep_files`, hands back the reading, its
  // files included, for the file list.
  std::optional<FileListBox::Reading> rebuild(bool keep_files = false);
  void addEntry(const std::string& folder, const std::string& text, int level, bool open);

  FileListBox* file_list_ = nullptr;
  std::string directory_;
};

}  // namespace kestrova::widgets
