/*
 * Shows the current folder's path and subfolders as an indented list and moves from folder to
 * folder. Double-click, Enter and outside callers all end in setDirectory(), which checks the
 * folder, has rebuild() fill the rows from directory_, passes the folder to the file list and
 * raises changed() last. The folder's bytes and level are stored in each row, so opening a row
 * never depends on its displayed text.
 */
#include "widgets/DirectoryListBox.h"

#include <QByteArray>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/collation.h"
#include "platform/listing.h"
#include "platform/name_text.h"
#include "platform/paths.h"
#include "widgets/FileListBox.h"
#include "widgets/Icons.h"

namespace kestrova::widgets {
namespace {

// Indents each entry by its level and gives every row the standard height.
class LevelDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    // Only the left edge moves, on a copy of the option: an entry at level 3 starts 3 * 8 = 24
    // pixels further right and keeps its right edge.
    indented.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, indented, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width() + Indent(index),
            DirectoryListBox::kItemHeight};
  }

 private:
  static int Indent(const QModelIndex& index) {
    return index.data(DirectoryListBox::kLevelRole).toInt() * DirectoryListBox::kIndent;
  }
};

}  // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new LevelDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  // The row number is passed on, not the item, because opening a folder ends in rebuild(), whose
  // clear() deletes every item.
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { openRow(row(item)); });
}

void DirectoryListBox::setDirectory(const std::string& requested) {
  const std::string folder = platform::NormalisedFolder(requested);
  if (platform::SamePath(folder, directory_)) return;
  if (!platform::CanEnterFolder(folder)) {
    // No message: the tree shows the folder it showed before, listed afresh.
    rebuild();
    emit changed();
    return;
  }
  // Must come before rebuild(), which lists directory_ and takes no folder of its own.
  directory_ = folder;
  // With a file list linked, the folder is read once and the reading handed on, so both lists show
  // the same state of the folder.
  std::optional<FileListBox::Reading> reading = rebuild(file_list_ != nullptr);
  if (file_list_ != nullptr) file_list_->setDirectory(directory_, std::move(reading));
  emit changed();
}

std::string DirectoryListBox::folderAt(int row) const {
  const QListWidgetItem* entry = item(row);
  // A row outside the list has no item and gives an empty string.
  if (entry == nullptr) return {};
  return entry->data(kFolderRole).toByteArray().toStdString();
}

void DirectoryListBox::openRow(int row) {
  // Also covers Enter with no current entry, where currentRow() is -1; without the test an empty
  // folder name would go to setDirectory().
  if (row < 0 || row >= count()) return;
  setDirectory(folderAt(row));
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    openRow(currentRow());
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void DirectoryListBox::addEntry(const std::string& folder, const std::string& text, int level,
                                bool open) {
  // Given the list as its parent, the item appends itself, so the order of the addEntry() calls is
  // the order of the rows.
  auto* entry = new QListWidgetItem(open ? OpenFolderIcon() : ClosedFolderIcon(),
                                    platform::NameToText(text), this);
  entry->setData(kFolderRole, QByteArray::fromStdString(folder));
  entry->setData(kLevelRole, level);
}

std::optional<FileListBox::Reading> DirectoryListBox::rebuild(bool keep_files) {
  clear();
  if (directory_.empty()) return std::nullopt;

  // The path from the root down, one open folder per level.
  int level = -1;
  for (const platform::FolderStep& step : platform::StepsFromRoot(directory_)) {
    addEntry(step.path, step.name, ++level, true);
  }
  // Three steps get levels 0, 1 and 2, and the subfolders below them level 3. With no steps, level
  // would still be -1; raising it to 0 puts the subfolders at level 1.
  level = std::max(level, 0);
  // Taken before the subfolders are added, while the last row is still the current folder itself.
  const int current = count() - 1;

  // The files are kept only for a file list that will read this folder next.
  std::optional<FileListBox::Reading> reading;
  if (keep_files) {
    auto folder = platform::ListedFolder::Open(directory_);
    reading = FileListBox::Reading{folder, platform::ListFolder(*folder)};
  }
  // The names are moved out, so the reading handed back keeps its files but no longer its
  // subfolders.
  std::vector<std::string> folders = reading ? std::move(reading->result.listing.folders)
                                             : platform::ListSubfolders(directory_).listing.folders;
  platform::SortForDisplay(folders);
  for (const std::string& name : folders)
    addEntry(platform::JoinPath(directory_, name), name, level + 1, false);

  setCurrentRow(current);
  return reading;
}

}  // namespace kestrova::widgets
