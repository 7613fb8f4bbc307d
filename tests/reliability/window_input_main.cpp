#include <gtest/gtest.h>

#include <QApplication>

// The window tests need a QApplication; without a display they use the
// offscreen platform, as they do under CTest.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
