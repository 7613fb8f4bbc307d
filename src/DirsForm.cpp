#include "DirsForm.h"

#include "ui_DirsForm.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm1>()) {
  ui->setupUi(this);
}

TForm1::~TForm1() = default;
