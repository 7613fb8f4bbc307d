#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/integer_text.h"
#include "engine/rename_run.h"
#include "engine/selection.h"

namespace Ui {
class TForm1;
}

// The main window: the working folder, the extension box, the new-name
// settings and the start, help and exit buttons.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The tree opens on `opening_folder` (the process's current folder when it is
  // empty); `typed_extension` then goes into the extension box as if typed.
  explicit TForm1(QWidget* parent = nullptr, std::string opening_folder = {},
                  std::string typed_extension = {});
  ~TForm1() override;

  // The window shown by the help button; the help window enables this one
  // again when it closes.
  void setHelpWindow(QWidget* help);

  // The chosen names, copied out of the file list.
  std::vector<std::string> selectedFiles() const;
  const std::vector<std::string>& reservedExtensions() const { return ReservedExtensions; }
  const std::string& startFolder() const { return StartFolder; }

 public slots:
  void FormCreate();
  void FormDestroy();
  void Edit2Change();
  void TestButtonClick();
  void DirectoryListBox1Change();
  void FileListBox1Change();
  void btnBrowseClick();
  void CheckBox1Click();
  void CheckBox2Click();
  void CreateButtonClick();
  void SelectButtonClick();
  // Ctrl+Z: undoes the last run in the shown folder, after asking.
  void UndoLastRun();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyFontAndIcon();
  void ArrangePanels();
  void ConnectHandlers();
  void PressCancelButton();
  // Where the focus goes after a refused run.
  QWidget* ControlToChange(kestrova::engine::RunStatus refusal) const;
  // After a conversion error: the box whose text failed.
  QWidget* NumberBoxToFix(const kestrova::engine::RunRequest& request,
                          const kestrova::engine::ConversionError& error) const;

  std::unique_ptr<Ui::TForm1> ui;
  QPointer<QWidget> help_;

  // Indices into the file list's names of its last reading.
  kestrova::engine::Selection SelectedFiles;
  std::vector<std::string> ReservedExtensions;
  // The program file's folder, as the window's unit keeps it.
  std::string StartFolder;
  // The folder the tree opens on: not the program's, the one asked for.
  std::string opening_folder_;
  std::string typed_extension_;
};

extern TForm1* Form1;
