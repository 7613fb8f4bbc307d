#include <QApplication>

#include "DirsForm.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrova"));
  TForm1 form;
  form.show();
  return QApplication::exec();
}
