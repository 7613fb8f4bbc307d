// Renders both windows to PNG files for the README, on a small demo folder.
//
//   kestrova_screenshots <output folder> <demo folder>
//
// The demo folder must not exist yet: it is made, filled and shown. Run it
// under the offscreen platform, in a mount namespace where the demo folder's
// place is a fresh tmpfs (scripts/screenshots.sh does), so that the pictures
// show the same plausible path on every machine.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <vector>

#include "DirsForm.h"
#include "Help.h"
#include "widgets/DriveComboBox.h"

namespace {

bool MakeDemoFolder(const QString& path) {
  const QStringList names{
      QStringLiteral("春游 001.jpg"), QStringLiteral("春游 002.jpg"),
      QStringLiteral("春游 003.jpg"), QStringLiteral("合影.jpg"),
      QStringLiteral("IMG_2301.jpg"), QStringLiteral("IMG_2302.jpg"),
      QStringLiteral("IMG_2305.jpg"), QStringLiteral("行程安排.txt"),
      QStringLiteral("费用清单.txt"), QStringLiteral("说明.doc"),
  };
  for (const QString& name : names) {
    QFile file(path + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly)) return false;
  }
  return QDir(path).mkdir(QStringLiteral("原图"));
}

bool Save(QWidget& window, const QString& path) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QTest::qWait(50);
  return window.grab().save(path);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestrova_screenshots <output folder> <demo folder>\n");
    return 2;
  }
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const QString demo = QString::fromLocal8Bit(argv[2]);
  if (QFileInfo::exists(demo)) {
    std::fprintf(stderr, "kestrova_screenshots: %s exists; it is never touched\n", argv[2]);
    return 1;
  }
  if (!QDir().mkpath(demo) || !MakeDemoFolder(demo) || !QDir::setCurrent(demo)) {
    std::fprintf(stderr, "kestrova_screenshots: cannot make the demo folder\n");
    return 1;
  }

  TForm1 main;
  auto* help = new TForm2(&main);  // goes with the main window
  main.setHelpWindow(help);
  // The volumes of a plain desktop, not of the machine that renders.
  if (auto* drives = main.findChild<kestrova::widgets::DriveComboBox*>()) {
    const auto volumes = [] {
      return std::vector<kestrova::platform::Volume>{
          {"/", "", "", kestrova::platform::VolumeKind::Fixed}};
    };
    drives->setVolumeSource(volumes);
    drives->setVolumes(volumes());
  }
  if (auto* extension = main.findChild<QLineEdit*>(QStringLiteral("Edit2")))
    extension->setText(QStringLiteral("jpg"));
  bool ok = Save(main, out + QStringLiteral("/main-window.png"));
  // Help is modal to the main window by itself; disabling the main window
  // would grey the help too, which is its child.
  ok = Save(*help, out + QStringLiteral("/help-window.png")) && ok;
  if (!ok) std::fprintf(stderr, "kestrova_screenshots: cannot write the pictures\n");
  return ok ? 0 : 1;
}
