#include <QApplication>
#include <cstdio>

#include "Startup.h"

int main(int argc, char* argv[]) {
  // Answered before any QApplication, so it needs no display.
  if (kestrova::AsksForVersion(argc, argv)) {
    std::puts(kestrova::VersionLine());
    return 0;
  }
  QApplication app(argc, argv);
  return kestrova::RunKestrova();
}
