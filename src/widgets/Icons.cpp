/*
 * Hands out the pictures of the file lists and folder trees as icons loaded from the program's Qt
 * resources. Each function loads its picture at the first call and keeps it in a local static, so
 * later calls copy a shared icon. The first call needs a running QGuiApplication, as pixmaps do.
 */
#include "widgets/Icons.h"

#include <QPixmap>

namespace kestrova::widgets {
namespace {

// Made once, so that every row shows one and the same icon.
QIcon Picture(const char* name) {
  // A name without a resource gives a null pixmap and so an empty icon, with no error raised.
  return QIcon(QPixmap(QStringLiteral(":/res/controls/%1.png").arg(QLatin1String(name))));
}

}  // namespace

QIcon ExecutableFileIcon() {
  static const QIcon icon = Picture("executable-file");
  return icon;
}

QIcon PlainFileIcon() {
  static const QIcon icon = Picture("plain-file");
  return icon;
}

QIcon ClosedFolderIcon() {
  static const QIcon icon = Picture("closed-folder");
  return icon;
}

QIcon OpenFolderIcon() {
  static const QIcon icon = Picture("open-folder");
  return icon;
}

QIcon VolumeIcon(platform::VolumeKind kind) {
  using platform::VolumeKind;
  static const QIcon fixed = Picture("fixed-drive");
  static const QIcon removable = Picture("removable-drive");
  static const QIcon network = Picture("network-drive");
  static const QIcon optical = Picture("optical-drive");
  static const QIcon ram = Picture("ram-drive");
  switch (kind) {
    case VolumeKind::Removable:
      return removable;
    case VolumeKind::Network:
      return network;
    case VolumeKind::Optical:
      return optical;
    case VolumeKind::Ram:
      return ram;
    // Fixed shares the final return with any value outside the enumerators.
    case VolumeKind::Fixed:
      break;
  }
  return fixed;
}

}  // namespace kestrova::widgets
