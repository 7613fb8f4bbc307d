#pragma once

#include <QListView>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/selection.h"
#include "platform/listed_folder.h"
#include "platform/listing.h"

namespace kestrova::widgets {

class FileNameModel;

// The file list: the names of the files of one folder (no folders, no hidden
// names), sorted for display, each behind a small picture. Model/view with
// uniform item sizes, so a folder of 100,000 files shows at once.
class FileListBox : public QListView {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 16;

  explicit FileListBox(QWidget* parent = nullptr);
  ~FileListBox() override;

  // A reading of a folder that someone made anyway: the folder tree lists
  // the folder it enters to find its subfolders, and hands the files over,
  // so that a folder of a million names is not read twice.
  struct Reading {
    std::shared_ptr<const platform::ListedFolder> folder;  // open, as it was read
    platform::ListingResult result;
  };

  // The list reads a folder it is given when the folder differs from its own
  // (compared byte for byte: Linux paths are case-sensitive) and it has been
  // read before; a folder given before the first reading is only stored.
  // With `reading`, that reading of the folder takes the place of the list's
  // own next one, if that comes before the event loop runs again.
  void setDirectory(const std::string& folder, std::optional<Reading> reading = std::nullopt);
  const std::string& directory() const { return directory_; }

  // The names in display order, raw bytes. The first request reads the folder.
  std::span<const std::string> names();
  // The same names with the key of each one's extension part.
  engine::NameList listedNames();
  // The folder of the last reading, closed, null before the first: a run
  // opens it again and renames the names listed only in this very folder.
  std::shared_ptr<const platform::ListedFolder> folder() const { return folder_; }

  // Reads the folder again; like every reading it ends by raising changed()
  // and leaves no name selected.
  void reread();
  // The same for a caller that must not be held long: a reading of a large
  // folder takes a while, so `between_steps` runs between listing, sorting
  // and showing.
  void rereadBetweenSteps(const std::function<void()>& between_steps);

  // The selected name, if any.
  std::optional<std::string> selectedName() const;

  void setAutoComplete(bool on) { auto_complete_ = on; }
  void setShowGlyphs(bool on);

  // Milliseconds for the type-ahead's 500 ms rule; tests give their own clock.
  void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

  // Type-ahead goes through keyPressEvent alone; the view's own search is off.
  void keyboardSearch(const QString& search) override;

 signals:
  // After each reading, and when a click leaves a different name selected.
  void changed();
  // A change of the selected name by mouse, arrow keys or type-ahead.
  void nameClicked();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void read(const std::function<void()>& between_steps = {});
  void typeAhead(QKeyEvent* event);
  void selectRow(int row);
  // Called after input that may have moved the selection.
  void afterInput();

  FileNameModel* model_;
  std::vector<engine::ExtensionKey> extension_keys_;
  std::string directory_;
  std::shared_ptr<const platform::ListedFolder> folder_;
  std::optional<Reading> given_reading_;
  bool auto_complete_ = true;
  std::function<std::int64_t()> clock_;
  QString search_;
  std::optional<std::int64_t> last_key_ms_;
  std::optional<std::string> last_selected_;
  bool selection_moved_ = false;
};

}  // namespace kestrova::widgets
