#include "DirsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <filesystem>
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
#include "widgets/BottomAnchor.h"
#include "widgets/BusyWindow.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/ReleaseClick.h"
#include "widgets/ScreenFit.h"
#include "widgets/SongFont.h"
#include "widgets/WindowKeys.h"

TForm1* Form1 = nullptr;

namespace {

namespace engine = kestrova::engine;
namespace widgets = kestrova::widgets;
using widgets::Guarded;

// A title bar with the system menu and the close button only.
constexpr Qt::WindowFlags kFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The one way between raw name bytes and the text a control shows.
using kestrova::platform::NameToText;
using kestrova::platform::TextToName;

// The process's current folder as raw bytes; "/" when it no longer exists.
std::string CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string("/") : kestrova::platform::NameOfPath(folder);
}

// Moves the focus as the program does; an edit box then holds its whole text
// selected, so typing replaces it (Tab does the same by itself).
QWidget* BoxOrItsCheckBox(QLineEdit* box, QCheckBox* check_box) {
  return box->isEnabled() ? static_cast<QWidget*>(box) : check_box;
}

void GiveFocus(QWidget* control) {
  control->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

}  // namespace

TForm1::TForm1(QWidget* parent, std::string opening_folder, std::string typed_extension)
    : QWidget(parent, kFrame),
      ui(std::make_unique<Ui::TForm1>()),
      opening_folder_(std::move(opening_folder)),
      typed_extension_(std::move(typed_extension)) {
  // The font first: the controls then take it as they are made, and the
  // labels size their texts once, in it, rather than first in the default
  // font, whose fallback faces for the Chinese texts are slow to look up.
  ApplyFontAndIcon();
  ui->setupUi(this);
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

void TForm1::ApplyFontAndIcon() {
  setFont(widgets::SongFont(12));
  const QString icon = QStringLiteral(":/res/kestrova.png");
  if (QFile::exists(icon)) setWindowIcon(QIcon(icon));
}

void TForm1::ArrangePanels() {
  // The folder tree and the file list stay at the bottom of their columns,
  // which the panels' layout then sizes; each splitter sizes the column on its
  // left against the client.
  new widgets::BottomAnchor(ui->DirectoryListBox1);
  new widgets::BottomAnchor(ui->FileListBox1);
  auto* layout = widgets::AlignLayout::arrangeChildren(ui->ClientArea);
  ui->Splitter1->attach(layout, ui->Panel2, ui->Panel5);
  ui->Splitter2->attach(layout, ui->Panel4, ui->Panel5);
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
  connect(new widgets::ReleaseClick(ui->Edit2), &widgets::ReleaseClick::clicked, this,
          &TForm1::btnBrowseClick);
  auto* keys = new widgets::WindowKeys(this);
  connect(keys, &widgets::WindowKeys::cancelPressed, this, &TForm1::PressCancelButton);
  connect(keys, &widgets::WindowKeys::undoPressed, this, &TForm1::UndoLastRun);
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
      GiveFocus(NumberBoxToFix(request, error));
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

QWidget* TForm1::NumberBoxToFix(const engine::RunRequest& request,
                                const engine::ConversionError& error) const {
  // The width is parsed first: the start text can fail only after the width
  // parsed, so it then differs from the width's.
  if (error.text() == request.width) return BoxOrItsCheckBox(ui->Edit4, ui->CheckBox1);
  return BoxOrItsCheckBox(ui->Edit5, ui->CheckBox2);
}
