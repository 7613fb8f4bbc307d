#pragma once

#include <QImage>
#include <QString>
#include <vector>

// The small pictures of the file-browsing controls, 16 × 16, each with the
// name of its file in res/controls/.
struct ControlIcon {
  QString file;
  QImage image;
};
std::vector<ControlIcon> DrawControlIcons();
