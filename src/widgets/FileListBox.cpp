#include "widgets/FileListBox.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/ascii.h"
#include "platform/collation.h"
#include "platform/listing.h"
#include "platform/name_text.h"
#include "platform/paths.h"
#include "widgets/Icons.h"

namespace kestrova::widgets {
namespace {

constexpr std::int64_t kTypeAheadPauseMs = 500;

bool IsExecutable(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kExtensions = {".exe", ".com", ".bat", ".pif"};
  if (name.size() < 4) return false;
  const std::string tail = engine::AsciiLower(name.substr(name.size() - 4));
  return std::find(kExtensions.begin(), kExtensions.end(), tail) != kExtensions.end();
}

std::int64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Rows of the standard height, whatever the font.
class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), FileListBox::kItemHeight};
  }
};

}  // namespace

// The names as raw bytes; the text shown is decoded only for the rows painted.
class FileNameModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  const std::vector<std::string>& names() const { return names_; }

  void setNames(std::vector<std::string> names) {
    beginResetModel();
    names_ = std::move(names);
    shown_texts_.reset();
    endResetModel();
  }

  // The shown text of every name, in order, decoded once per reading and only
  // when first asked for: type-ahead compares against it at every key.
  const std::vector<QString>& shownTexts() {
    if (!shown_texts_) {
      shown_texts_.emplace();
      shown_texts_->reserve(names_.size());
      for (const std::string& name : names_) shown_texts_->push_back(platform::NameToText(name));
    }
    return *shown_texts_;
  }

  void setShowGlyphs(bool on) {
    show_glyphs_ = on;
    if (!names_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(names_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const std::string& name = names_[std::size_t(index.row())];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return platform::NameToText(name);
      case Qt::DecorationRole:
        if (!show_glyphs_) return {};
        return IsExecutable(name) ? ExecutableFileIcon() : PlainFileIcon();
      default:
        return {};
    }
  }

 private:
  std::vector<std::string> names_;
  std::optional<std::vector<QString>> shown_texts_;
  bool show_glyphs_ = true;
};

FileListBox::FileListBox(QWidget* parent)
    : QListView(parent), model_(new FileNameModel(this)), clock_(SteadyMilliseconds) {
  setModel(model_);
  setItemDelegate(new FixedHeightDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { selection_moved_ = true; });
}

FileListBox::~FileListBox() = default;

void FileListBox::setDirectory(const std::string& folder, std::optional<Reading> reading) {
  if (platform::SamePath(folder, directory_)) return;
  directory_ = folder;
  given_reading_ = std::move(reading);
  if (given_reading_ && !folder_) {
    // Once the event loop has run, files may have come or gone since.
    QTimer::singleShot(0, this, [this] { given_reading_.reset(); });
  }
  if (folder_) read();
}

std::span<const std::string> FileListBox::names() {
  if (!folder_) read();
  return model_->names();
}

engine::NameList FileListBox::listedNames() {
  const std::span<const std::string> listed = names();
  return {listed, extension_keys_};
}

void FileListBox::reread() {
  given_reading_.reset();
  read();
}

void FileListBox::rereadBetweenSteps(const std::function<void()>& between_steps) {
  given_reading_.reset();
  read(between_steps);
}

std::optional<std::string> FileListBox::selectedName() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  return model_->names()[std::size_t(rows.first().row())];
}

void FileListBox::setShowGlyphs(bool on) {
  model_->setShowGlyphs(on);
}

void FileListBox::read(const std::function<void()>& between_steps) {
  // The last reading's names go first, so that a large folder is never held
  // twice; a folder read again holds about as many names as before, which
  // get their room at once, a little over so that a few more still fit.
  const bool again = folder_ && platform::SamePath(folder_->path(), directory_);
  const std::size_t names_before = again ? model_->names().size() : 0;
  const std::size_t expected = names_before + names_before / 16;
  model_->setNames({});
  extension_keys_ = {};
  std::shared_ptr<const platform::ListedFolder> listed;
  platform::ListingResult result;
  if (given_reading_ && platform::SamePath(given_reading_->folder->path(), directory_)) {
    listed = std::move(given_reading_->folder);
    result = std::move(given_reading_->result);
  } else {
    listed = platform::ListedFolder::Open(directory_);
    result = platform::ListFolder(*listed, expected);
  }
  given_reading_.reset();
  folder_ = listed->Identity();
  std::vector<std::string> names;
  // A folder that cannot be read shows as empty; a partial listing would
  // number the files it happened to reach.
  if (result.ok()) {
    names = std::move(result.listing.files);
    if (between_steps) between_steps();
    platform::SortForDisplay(names);
    if (between_steps) between_steps();
  }
  extension_keys_.reserve(names.size());
  for (const std::string& name : names) extension_keys_.push_back(engine::ExtensionKeyOf(name));
  model_->setNames(std::move(names));
  // Marks the current index as set, so that taking the focus does not make the
  // first row current, and leaves nothing selected.
  setCurrentIndex(QModelIndex());
  selection_moved_ = false;
  last_selected_.reset();
  emit changed();
}

void FileListBox::showEvent(QShowEvent* event) {
  if (!folder_) read();
  QListView::showEvent(event);
}

void FileListBox::keyboardSearch(const QString&) {}

void FileListBox::keyPressEvent(QKeyEvent* event) {
  const bool typed = event->key() == Qt::Key_Backspace ||
                     (!event->text().isEmpty() && event->text().front().isPrint() &&
                      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
  if (auto_complete_ && typed) {
    typeAhead(event);
    return;
  }
  selection_moved_ = false;
  QListView::keyPressEvent(event);
  afterInput();
}

void FileListBox::mousePressEvent(QMouseEvent* event) {
  selection_moved_ = false;
  QListView::mousePressEvent(event);
  afterInput();
}

void FileListBox::mouseMoveEvent(QMouseEvent* event) {
  selection_moved_ = false;
  QListView::mouseMoveEvent(event);
  afterInput();
}

void FileListBox::typeAhead(QKeyEvent* event) {
  event->accept();
  const std::int64_t now = clock_();
  if (last_key_ms_ && now - *last_key_ms_ >= kTypeAheadPauseMs) search_.clear();
  last_key_ms_ = now;

  if (event->key() == Qt::Key_Backspace) {
    search_.chop(1);
    if (search_.isEmpty() && model_->rowCount() > 0) selectRow(0);
    return;
  }
  search_ += event->text();
  const std::vector<QString>& texts = model_->shownTexts();
  const auto match = std::find_if(texts.begin(), texts.end(), [this](const QString& text) {
    return text.startsWith(search_, Qt::CaseInsensitive);
  });
  if (match != texts.end()) selectRow(int(match - texts.begin()));
}

void FileListBox::selectRow(int row) {
  selection_moved_ = false;
  const QModelIndex index = model_->index(row);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  scrollTo(index);
  // Picking the name already selected moves nothing and so is no click.
  afterInput();
}

void FileListBox::afterInput() {
  if (!selection_moved_) return;
  selection_moved_ = false;
  if (!selectedName()) return;
  emit nameClicked();
  // The click handler may have read the list again, which leaves nothing
  // selected and no name noted: then there is no change to report.
  std::optional<std::string> selected = selectedName();
  if (selected == last_selected_) return;
  last_selected_ = std::move(selected);
  emit changed();
}

}  // namespace kestrova::widgets
