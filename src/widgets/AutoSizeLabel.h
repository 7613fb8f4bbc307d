#pragma once

#include <QLabel>
#include <QString>

namespace kestrova::widgets {

// A label as large as its text in its font, as the window's labels are:
// sized again whenever its text is set through this class or its font changes.
class AutoSizeLabel : public QLabel {
  Q_OBJECT

 public:
  explicit AutoSizeLabel(QWidget* parent = nullptr);

  // Hides QLabel::setText, which is not virtual: the form sets its labels'
  // texts through this class.
  void setText(const QString& text);

 protected:
  void changeEvent(QEvent* event) override;
};

}  // namespace kestrova::widgets
