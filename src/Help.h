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
// It is a window of its own owned by the main window, and modal to it: while it
// is shown the main window takes no input and stays below it, but keeps its
// look (its controls are not drawn greyed), and when it closes the main window
// comes back with the focus on the control that had it.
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
