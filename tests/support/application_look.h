#pragma once

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>

namespace kestrova::testing {

// The application's name, font and locale as every window test expects them,
// whatever the machine or an earlier test set; put back when it goes.
class FixedApplicationLook {
 public:
  FixedApplicationLook() : font_(QApplication::font()) {
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  }
  ~FixedApplicationLook() {
    QLocale::setDefault(locale_);
    QApplication::setFont(font_);
  }
  FixedApplicationLook(const FixedApplicationLook&) = delete;
  FixedApplicationLook& operator=(const FixedApplicationLook&) = delete;

 private:
  QFont font_;
  QLocale locale_;
};

}  // namespace kestrova::testing
