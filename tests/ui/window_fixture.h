#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "../platform/temp_folder.h"
#include "DirsForm.h"
#include "qt_printers.h"

namespace kestrova::testing {

// Lets the layouts finish what a resize or a drag started, as the event loop would.
inline void FinishLayout() {
  QCoreApplication::processEvents();
}

// A main window opened, shown and active on a real temporary folder, which is
// the process's current folder while the window lives (the tree opens there).
template <typename Base = ::testing::Test>
class WindowFixture : public Base {
 protected:
  void OpenWindow(std::initializer_list<std::string> files = {}) {
    for (const std::string& name : files) folder_.AddFile(name, name);
    previous_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    window_ = std::make_unique<TForm1>();
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  void TearDown() override {
    window_.reset();
    if (!previous_folder_.empty()) std::filesystem::current_path(previous_folder_);
  }

  template <typename T = QWidget>
  T* Control(const char* name) const {
    T* control = window_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << "no " << name;
    return control;
  }

  TempFolder folder_;
  std::unique_ptr<TForm1> window_;

 private:
  std::filesystem::path previous_folder_;
};

}  // namespace kestrova::testing
