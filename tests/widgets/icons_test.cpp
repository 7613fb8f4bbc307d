// The controls' pictures come from the program's resources.
#include "widgets/Icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <vector>

namespace kestrova::widgets {
namespace {

using platform::VolumeKind;

TEST(ControlIcons, EachIsItsOwnSixteenPixelPicture) {
  const std::vector<std::pair<const char*, QIcon>> icons{
      {"executable file", ExecutableFileIcon()},
      {"plain file", PlainFileIcon()},
      {"closed folder", ClosedFolderIcon()},
      {"open folder", OpenFolderIcon()},
      {"fixed drive", VolumeIcon(VolumeKind::Fixed)},
      {"removable drive", VolumeIcon(VolumeKind::Removable)},
      {"network drive", VolumeIcon(VolumeKind::Network)},
      {"optical drive", VolumeIcon(VolumeKind::Optical)},
      {"ram drive", VolumeIcon(VolumeKind::Ram)},
  };
  // A fully transparent picture is the first one seen, so the single comparison below catches a
  // blank icon as well as a repeat of an earlier one.
  QImage blank(16, 16, QImage::Format_ARGB32);
  blank.fill(Qt::transparent);
  std::vector<QImage> seen{blank};
  for (const auto& [name, icon] : icons) {
    ASSERT_FALSE(icon.isNull()) << name << ": the picture is missing from the resources";
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)}) << name;
    // Images in different formats compare as unequal even when they look alike. Bringing them all
    // to the format of `blank` keeps a repeated picture from passing as a new one.
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    for (const QImage& other : seen) EXPECT_NE(image, other) << name << " is blank or repeats";
    seen.push_back(image);
  }
}

}  // namespace
}  // namespace kestrova::widgets
