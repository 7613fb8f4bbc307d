#pragma once

#include <QIcon>

#include "platform/volumes.h"

namespace kestrova::widgets {

// Small pictures of the file-browsing controls, 16 x 16, from res/controls.
QIcon ExecutableFileIcon();
QIcon PlainFileIcon();
QIcon ClosedFolderIcon();
QIcon OpenFolderIcon();
QIcon VolumeIcon(platform::VolumeKind kind);

}  // namespace kestrova::widgets
