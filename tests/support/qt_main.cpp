#include <gtest/gtest.h>

#include <QApplication>

// Widget tests need an application object for the whole run. Without a
// display (test discovery at build time included) they use the offscreen
// platform, as they do under CTest.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
