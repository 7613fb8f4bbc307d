#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class TForm2;
}

// The help window: the usage text, the version line and the link to the maker's
// web page. It is created once, hidden, and only hidden and shown again after.
//
// It is a window of its own, not a Qt child of the main window: a child window is
// disabled together with its parent, and the main window is disabled while this
// one is shown. It still goes when the main window goes, as a child would.
class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* mainWindow = nullptr);
  ~TForm2() override;

 public slots:
  // OK: hide this window, enable the main window and bring it to the front.
  void Button1Click();
  // Closing by the title bar or the system menu does what OK does.
  void FormClose();
  // Asks the desktop to open the maker's web page.
  void Label3Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyFontsAndColours();

  std::unique_ptr<Ui::TForm2> ui;
  QPointer<QWidget> mainWindow_;
  // The address that Label3 shows and opens; the label holds its own copy.
  QString homepage_;
};

// The banner with every pixel of the colour of its bottom-left pixel made
// transparent, so that the window's background shows through.
QImage WithBackgroundTransparent(const QImage& picture);

extern TForm2* Form2;
