#pragma once

#include <QIcon>

namespace kestrova::widgets {

// Small pictures of the file-browsing controls, drawn in code.
QIcon ExecutableFileIcon();
QIcon PlainFileIcon();
QIcon ClosedFolderIcon();
QIcon OpenFolderIcon();

}  // namespace kestrova::widgets
