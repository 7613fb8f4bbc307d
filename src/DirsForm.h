#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/rename_run.h"

namespace Ui {
class TForm1;
}

namespace kestrova::widgets {
class AlignLayout;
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

  const std::vector<std::string>& selectedFiles() const { return SelectedFiles; }
  const std::vector<std::string>& reservedExtensions() const { return ReservedExtensions; }
  const std::string& startFolder() const { return StartFolder; }

  // The design width of the file-list column, given back to it when the
  // user double-clicks its collapsed splitter.
  static constexpr int kFileColumnWidth = 180;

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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class ExtensionBox;
  class BoxSettings;

  void ApplyFontAndFrame();
  void ArrangePanels();
  void ConnectHandlers();
  void PressCancelButton();
  void KeepRadioPairOneTabStop();
  void FitListToColumn(QWidget* column);
  std::string FolderText() const;

  std::unique_ptr<Ui::TForm1> ui;
  kestrova::widgets::AlignLayout* layout_ = nullptr;  // owned by the client area
  QPointer<QWidget> help_;
  std::unique_ptr<kestrova::engine::Renamer> renamer_;

  std::vector<std::string> SelectedFiles;
  std::vector<std::string> ReservedExtensions;
  std::string StartFolder;
};

extern TForm1* Form1;
