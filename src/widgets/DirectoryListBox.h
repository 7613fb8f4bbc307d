#pragma once

#include <QListWidget>

#include <string>

namespace kestrova::widgets {

class FileListBox;

// The folder tree: the current folder's path from the root down, then its
// subfolders sorted for display (hidden ones left out). Opening an entry
// (double-click or Enter) makes it the current folder.
class DirectoryListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit DirectoryListBox(QWidget* parent = nullptr);

  void setFileList(FileListBox* file_list) { file_list_ = file_list; }

  // An absolute folder: "/" at the root, no trailing "/" elsewhere.
  const std::string& directory() const { return directory_; }

  // Rebuilds the list on the folder, gives the folder to the linked file list
  // and only then raises changed(). A folder that cannot be entered leaves the
  // tree on the folder it showed before, rebuilt, and changed() is still
  // raised; the file list is not touched then. Opening the current folder
  // itself changes nothing.
  void setDirectory(const std::string& folder);

 signals:
  void changed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void rebuild();
  void openRow(int row);

  FileListBox* file_list_ = nullptr;
  std::string directory_;
};

}  // namespace kestrova::widgets
