#include "DirsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolTip>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "UndoPrompt.h"
#include "engine/integer_text.h"
#include "engine/selection.h"
#include "platform/journal.h"
#include "platform/name_rules.h"
#include "platform/name_text.h"
#include "platform/program_path.h"
#include "platform/renamer.h"
#include "ui_DirsForm.h"
#include "widgets/AlignLayout.h"
#include "widgets/BusyWindow.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/ScreenFit.h"
#include "widgets/SongFont.h"

TForm1* Form1 = nullptr;

namespace {

namespace engine = kestrova::engine;
namespace widgets = kestrova::widgets;
using widgets::Guarded;

// The heights the folder tree and the file list keep at the bottom of their
// columns, whatever the window's height.
constexpr int kTreeHeight = 228;
constexpr int kFileListHeight = 229;

// The one way between raw name bytes and the text a control shows.
using kestrova::platform::NameToText;
using kestrova::platform::TextToName;

// The process's current folder as raw bytes; "/" when it no longer exists.
std::string CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string("/") : kestrova::platform::NameOfPath(folder);
}

bool HasShiftCtrlOrAlt(const QKeyEvent& event) {
  return (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
}

// Moves the focus as the program does; an edit box then holds its whole text
// selected, so typing replaces it (Tab does the same by itself).
QWidget* BoxOrItsCheckBox(QLineEdit* box, QCheckBox* check_box) {
  return box->isEnabled() ? static_cast<QWidget*>(box) : check_box;
}

bool ParsesAsInteger(const std::string& text) {
  try {
    engine::ParseInteger(text);
    return true;
  } catch (const engine::ConversionError&) {
    return false;
  }
}

void GiveFocus(QWidget* control) {
  control->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

}  // namespace

// Esc anywhere in the window presses its cancel button, unless it closes a
// popup. It is taken at the key press itself, before any control sees it: a
// window shortcut is matched against the window's focus, which keeps pointing
// into this window while a popup of its own (the volume list, a context menu)
// is open, so on a real display one Esc would both close the popup and press
// the button.
class TForm1::CancelKeyFilter final : public QObject {
 public:
  explicit CancelKeyFilter(TForm1& form) : form_(form) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
      return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.key() != Qt::Key_Escape || HasShiftCtrlOrAlt(key)) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys of a popup, a dialog or the help window go to widgets of those windows.
    if (!widget || widget->window() != &form_ || QApplication::activePopupWidget()) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      // Claimed, so that no shortcut of a control takes it first.
      event->accept();
      return true;
    }
    if (QToolTip::isVisible()) {
      QToolTip::hideText();
      return true;
    }
    form_.PressCancelButton();
    return true;
  }

 private:
  TForm1& form_;
};

// Ctrl+Z in the window undoes the last run in the shown folder, unless the
// focused edit box has typing of its own to undo. Taken at the key press, as
// an edit box claims the key even when it has nothing to undo.
class TForm1::UndoKeyFilter final : public QObject {
 public:
  explicit UndoKeyFilter(TForm1& form) : form_(form) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!key.matches(QKeySequence::Undo)) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &form_ || QApplication::activePopupWidget()) return false;
    if (const auto* edit = qobject_cast<QLineEdit*>(widget);
        edit && edit->isUndoAvailable() && !edit->isReadOnly())
      return false;
    form_.UndoLastRun();
    return true;
  }

 private:
  TForm1& form_;
};

// The extension box's change handling reads and drives the window through this.
// A click into the extension box lists the folder again, as the refresh
// button does: the left button let go over the box.
class TForm1::ExtensionBoxClick final : public QObject {
 public:
  explicit ExtensionBoxClick(TForm1& form) : form_(form) {
    form.ui->Edit2->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QLineEdit* box = form_.ui->Edit2;
    if (watched == box && event->type() == QEvent::MouseButtonRelease && box->isEnabled()) {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (mouse.button() == Qt::LeftButton && box->rect().contains(mouse.position().toPoint()))
        form_.btnBrowseClick();
    }
    return false;
  }

 private:
  TForm1& form_;
};

// The folder tree and the file list keep their heights at the bottom of their
// columns and take the columns' widths.
class TForm1::ColumnFit final : public QObject {
 public:
  explicit ColumnFit(TForm1& form) : form_(form) {
    for (QWidget* column : {form.ui->Panel2, form.ui->Panel4}) {
      column->installEventFilter(this);
      form.FitListToColumn(column);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) form_.FitListToColumn(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  TForm1& form_;
};

// No default button: Enter presses only the focused button, and only with no
// Shift, Ctrl or Alt held.
class TForm1::ButtonEnter final : public QObject {
 public:
  explicit ButtonEnter(TForm1& form) {
    for (QPushButton* button :
         {form.ui->btnBrowse, form.ui->TestButton, form.ui->CreateButton, form.ui->SelectButton})
      button->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    return enter && HasShiftCtrlOrAlt(key);
  }
};

TForm1::TForm1(QWidget* parent, std::string opening_folder, std::string typed_extension)
    : QWidget(parent),
      ui(std::make_unique<Ui::TForm1>()),
      opening_folder_(std::move(opening_folder)),
      typed_extension_(std::move(typed_extension)) {
  ui->setupUi(this);
  ApplyFontAndFrame();
  ArrangePanels();
  ConnectHandlers();
  FormCreate();
}

TForm1::~TForm1() {
  FormDestroy();
  // The children go after this destructor has run; none of their last
  // signals may reach a handler of a window that is half gone.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void TForm1::setHelpWindow(QWidget* help) {
  help_ = help;
}

std::vector<std::string> TForm1::selectedFiles() const {
  const std::span<const std::string> names = ui->FileListBox1->names();
  std::vector<std::string> chosen;
  for (const std::uint32_t index : SelectedFiles) chosen.push_back(names[index]);
  return chosen;
}

void TForm1::ApplyFontAndFrame() {
  // A title bar with the system menu and the close button only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(widgets::SongFont(12));
  const QString icon = QStringLiteral(":/res/kestrova.png");
  if (QFile::exists(icon)) setWindowIcon(QIcon(icon));
  // The position is that of the frame; uic sets only the inner size.
  move(260, 150);
  for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label5})
    label->adjustSize();
}

void TForm1::ArrangePanels() {
  // The window may be made smaller than its content, which then scrolls.
  ui->FormLayout->setSizeConstraint(QLayout::SetNoConstraint);
  auto* layout = new widgets::AlignLayout(ui->ClientArea);
  layout->addAligned(ui->Panel1, widgets::Align::Top, 32);
  layout->addAligned(ui->Panel3, widgets::Align::Bottom, 32);
  layout->addAligned(ui->Panel2, widgets::Align::Left, 160);
  layout->addAligned(ui->Splitter1, widgets::Align::Left, 2);
  layout->addAligned(ui->Panel4, widgets::Align::Left, 180);
  layout->addAligned(ui->Splitter2, widgets::Align::Left, 2);
  layout->addAligned(ui->Panel5, widgets::Align::Client, 0);
  ui->Splitter1->attach(layout, ui->Panel2, ui->Panel5);
  ui->Splitter2->attach(layout, ui->Panel4, ui->Panel5);
  filters_.push_back(std::make_unique<ColumnFit>(*this));
}

void TForm1::ConnectHandlers() {
  ui->DriveComboBox1->setDirList(ui->DirectoryListBox1);
  ui->DirectoryListBox1->setFileList(ui->FileListBox1);
  ui->FileListBox1->setShowGlyphs(true);

  connect(ui->Edit2, &QLineEdit::textChanged, this, &TForm1::Edit2Change);
  connect(ui->TestButton, &QPushButton::clicked, this, &TForm1::TestButtonClick);
  connect(ui->DirectoryListBox1, &widgets::DirectoryListBox::changed, this,
          &TForm1::DirectoryListBox1Change);
  connect(ui->FileListBox1, &widgets::FileListBox::changed, this, &TForm1::FileListBox1Change);
  connect(ui->FileListBox1, &widgets::FileListBox::nameClicked, this, &TForm1::btnBrowseClick);
  connect(ui->btnBrowse, &QPushButton::clicked, this, &TForm1::btnBrowseClick);
  connect(ui->CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
  connect(ui->CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
  connect(ui->CreateButton, &QPushButton::clicked, this, &TForm1::CreateButtonClick);
  connect(ui->SelectButton, &QPushButton::clicked, this, &TForm1::SelectButtonClick);

  // A click into the extension box lists the folder again, as the refresh button does.
  filters_.push_back(std::make_unique<ExtensionBoxClick>(*this));

  filters_.push_back(std::make_unique<CancelKeyFilter>(*this));
  filters_.push_back(std::make_unique<UndoKeyFilter>(*this));
  filters_.push_back(std::make_unique<ButtonEnter>(*this));
}

void TForm1::FormCreate() {
  Guarded([this] {
    ReservedExtensions.assign(engine::kReservedExtensions.begin(),
                              engine::kReservedExtensions.end());
    SelectedFiles.clear();
    StartFolder = kestrova::platform::FolderOfProgramFile(
        TextToName(QCoreApplication::applicationFilePath()));
    // The tree opens on the start folder or else the process's current folder;
    // its change, raised even when the folder cannot be entered, puts that
    // folder into the working-folder box, so the two never disagree.
    ui->DirectoryListBox1->setDirectory(opening_folder_.empty() ? CurrentFolder()
                                                                : opening_folder_);
    // The box still holds its placeholder, so this runs Edit2Change, whose
    // request for the names makes the file list read its folder the first time.
    ui->Edit2->setText(QString());
    ui->Edit3->setText(QStringLiteral("aaa-"));
    ui->Edit4->setText(QStringLiteral("3"));
    ui->Edit5->setText(QStringLiteral("0"));
    ui->FileListBox1->setAutoComplete(true);
    if (!typed_extension_.empty()) ui->Edit2->setText(NameToText(typed_extension_));
  });
}

void TForm1::FormDestroy() {
  Guarded([this] {
    SelectedFiles = {};
    ReservedExtensions = {};
  });
}

void TForm1::Edit2Change() {
  Guarded([this] {
    // The names are asked for before the box is read, even for the empty
    // text: the first request makes the list read its folder, and that
    // reading's change handling may empty the box itself.
    const engine::NameList listed = ui->FileListBox1->listedNames();
    // The last selection lends its room to the new one.
    engine::ExtensionChoice choice = engine::ChooseByExtension(
        TextToName(ui->Edit2->text()), listed, ReservedExtensions, std::move(SelectedFiles));
    // Emptying the box runs this handler again, nested, for the empty text;
    // this run then applies the same outcome once more.
    if (choice.empties_box) ui->Edit2->setText(QString());
    SelectedFiles = std::move(choice.chosen);
    ui->Label3->setText(NameToText(choice.label));
    ui->Label3->adjustSize();
    ui->TestButton->setEnabled(choice.may_start);
    if (choice.progress_position) ui->ProgressBar1->setPosition(*choice.progress_position);
  });
}

void TForm1::TestButtonClick() {
  Guarded([this] {
    // The run renames in the folder the names were listed in and nowhere
    // else: opened again here, it is refused unless it is that very folder.
    const auto listed = ui->FileListBox1->folder();
    const auto folder = listed ? listed->Reopen() : nullptr;
    const auto renamer = kestrova::platform::MakeNoReplaceRenamer(folder);
    // The texts as the boxes hold them at the click; the run parses them.
    const engine::RunRequest request{.extension = TextToName(ui->Edit2->text()),
                                     .identifier = TextToName(ui->Edit3->text()),
                                     .width = TextToName(ui->Edit4->text()),
                                     .start = TextToName(ui->Edit5->text()),
                                     .in_front = ui->RadioButton1->isChecked(),
                                     .rules = kestrova::platform::FileNameRules()};
    engine::RunOutcome outcome;
    try {
      // The run keeps its own copy of the choice: nothing that reaches the
      // window during it (an accessibility client setting a box) may change
      // what is renamed. The copy goes with the run, before the list is read
      // again.
      const engine::Selection chosen = SelectedFiles;
      // The run holds the UI thread; at each of the bar's paints the window
      // answers the window manager and repaints, and input is discarded.
      widgets::BusyWindow busy(this);
      widgets::ProgressBar::Run shown(*ui->ProgressBar1, [&busy] { busy.keepAlive(); });
      // The plan goes to the journal before the first rename, so the run can
      // be undone; writing and flushing it, the window stays alive too.
      const auto journal =
          kestrova::platform::MakeRunJournal(folder, [&busy] { busy.keepAlive(); });
      outcome = engine::RunRename({ui->FileListBox1->names(), chosen}, request,
                                  ui->ProgressBar1->rule(), *renamer, journal.get());
    } catch (const engine::ConversionError& error) {
      // The bar stays full and nothing was renamed; after the error display
      // the focus goes to the box whose text must change.
      widgets::ShowHandlerError(NameToText(error.message()));
      GiveFocus(NumberBoxToFix(request));
      return;
    }
    if (outcome.status != engine::RunStatus::Done) {
      // A conflict or a refusal: nothing was renamed and the window keeps its
      // state, so the run can start again at once with another setting.
      widgets::ShowErrorDialog(NameToText(outcome.message));
      GiveFocus(ControlToChange(outcome.status));
      return;
    }
    if (!outcome.failures.empty()) widgets::ShowErrorDialog(NameToText(outcome.message));
    // Reading a million names again takes a while too; the window stays alive.
    widgets::BusyWindow busy(this);
    ui->FileListBox1->rereadBetweenSteps([&busy] { busy.keepAlive(); });
  });
}

void TForm1::UndoLastRun() {
  Guarded([this] {
    if (!kestrova::OfferUndoOfLastRun(ui->FileListBox1->directory(), *this)) return;
    // As after a run: reading a million names again, the window stays alive.
    widgets::BusyWindow busy(this);
    ui->FileListBox1->rereadBetweenSteps([&busy] { busy.keepAlive(); });
  });
}

void TForm1::DirectoryListBox1Change() {
  Guarded([this] { ui->Edit1->setText(NameToText(ui->DirectoryListBox1->directory())); });
}

void TForm1::FileListBox1Change() {
  Guarded([this] {
    // The chosen indices were into the names of the reading before.
    SelectedFiles.clear();
    const auto count = static_cast<std::int32_t>(ui->FileListBox1->names().size());
    ui->Label3->setText(NameToText(engine::TotalLabelText(count)));
    ui->Label3->adjustSize();
    // When the box held text this runs Edit2Change, which writes its own label.
    ui->Edit2->setText(QString());
    GiveFocus(ui->Edit2);
  });
}

void TForm1::btnBrowseClick() {
  Guarded([this] { ui->FileListBox1->reread(); });
}

void TForm1::CheckBox1Click() {
  Guarded([this] { ui->Edit4->setEnabled(ui->CheckBox1->isChecked()); });
}

void TForm1::CheckBox2Click() {
  Guarded([this] { ui->Edit5->setEnabled(ui->CheckBox2->isChecked()); });
}

void TForm1::CreateButtonClick() {
  Guarded([this] {
    if (!help_) return;
    // Modal to this window: until it closes this one takes no input.
    widgets::KeepInsideScreen(*help_);
    help_->show();
    help_->raise();
    help_->activateWindow();
  });
}

void TForm1::SelectButtonClick() {
  Guarded([this] { close(); });
}

bool TForm1::event(QEvent* event) {
  // A click on this window while help is shown: help keeps the keys, as the
  // window manager may have handed them to this one.
  if (event->type() == QEvent::WindowActivate && help_ && help_->isVisible())
    help_->activateWindow();
  return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // While the help window is open this window takes no input, its close
  // button included.
  if (help_ && help_->isVisible()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm1::PressCancelButton() {
  if (ui->DriveComboBox1->isPopupShown()) return;
  for (QPushButton* button : {ui->TestButton, ui->CreateButton}) {
    if (button->isEnabled() && button->isVisible()) {
      button->click();
      return;
    }
  }
}

QWidget* TForm1::ControlToChange(engine::RunStatus refusal) const {
  // The width is what must change after its refusal, and when the numbers
  // outgrow it; its box may be closed.
  if (refusal == engine::RunStatus::WidthRefused || refusal == engine::RunStatus::NamesRepeat)
    return BoxOrItsCheckBox(ui->Edit4, ui->CheckBox1);
  // A new name ends in "." and the extension, which alone can end it in "." or " ".
  if (refusal == engine::RunStatus::TrailingDotOrSpaceRefused) return ui->Edit2;
  return ui->Edit3;
}

QWidget* TForm1::NumberBoxToFix(const engine::RunRequest& request) const {
  // The width is parsed first, so when it parses the start text failed.
  if (!ParsesAsInteger(request.width)) return BoxOrItsCheckBox(ui->Edit4, ui->CheckBox1);
  return BoxOrItsCheckBox(ui->Edit5, ui->CheckBox2);
}

void TForm1::FitListToColumn(QWidget* column) {
  const bool tree = column == ui->Panel2;
  QWidget* list = tree ? static_cast<QWidget*>(ui->DirectoryListBox1) : ui->FileListBox1;
  const int height = tree ? kTreeHeight : kFileListHeight;
  // Inside the panel's edge, at the bottom of the column, the column's width.
  const int edge = ui->Panel2->frameWidth();
  list->setGeometry(edge, column->height() - edge - height, column->width() - 2 * edge, height);
}
