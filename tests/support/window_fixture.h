#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "DirsForm.h"
#include "support/application_look.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"

namespace kestrova::testing {

// Lets the layouts finish what a resize or a drag started, as the event loop would.
inline void FinishLayout() {
  QCoreApplication::processEvents();
}

// A main window opened, shown and active on a real temporary folder (or a
// folder inside it), which is the process's current folder while the window
// lives: the tree opens there.
template <typename Base = ::testing::Test>
class WindowFixture : public Base {
 protected:
  // Opens the window on the temporary folder with `files` in it, each
  // holding its own name.
  void OpenWindow(std::initializer_list<std::string> files = {}) {
    for (const std::string& name : files) folder_.AddFile(name, name);
    OpenWindowOn(folder_.path());
  }

  void OpenWindowOn(const std::string& folder) {
    look_.emplace();
    previous_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    window_ = std::make_unique<TForm1>();
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  void TearDown() override {
    window_.reset();
    if (!previous_folder_.empty()) std::filesystem::current_path(previous_folder_);
    look_.reset();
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
  std::optional<FixedApplicationLook> look_;
  std::filesystem::path previous_folder_;
};

}  // namespace kestrova::testing
