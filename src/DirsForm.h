#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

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
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The window shown by the help button; the help window enables this one
  // again when it closes.
  void setHelpWindow(QWidget* help);
  // The rename of the start button's run; the system's no-replace rename
  // unless a test gives another.
  void setRenamer(std::unique_ptr<kestrova::engine::Renamer> renamer);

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

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class ExtensionBox;
  class BoxSettings;

  void ApplyFontAndFrame();
  void ArrangePanels();
  void ConnectHandlers();
  void PressCancelButton();
  void FitListToColumn(QWidget* column);
  std::string FolderText() const;

  std::unique_ptr<Ui::TForm1> ui;
  QPointer<QWidget> help_;
  std::unique_ptr<kestrova::engine::Renamer> renamer_;

  // Indices into the file list's names of its last reading.
  kestrova::engine::Selection SelectedFiles;
  std::vector<std::string> ReservedExtensions;
  std::string StartFolder;
};

extern TForm1* Form1;
