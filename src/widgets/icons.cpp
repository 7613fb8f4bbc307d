/*
 * Paints the icons in code, each on a transparent square of 16 pixels. Draw() supplies the canvas
 * and runs the painting function once, while the page and drive box helpers hold shapes that icons
 * build on. Each icon is painted at the first call of its function and kept in a local static,
 * which needs a running QGuiApplication. Within a picture the order of calls counts, since later
 * shapes cover earlier ones and pen and brush stay as last set.
 */
#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>
#include <functional>

namespace kestrova::widgets {
namespace {

constexpr int kSide = 16;

QIcon Draw(const std::function<void(QPainter&)>& picture) {
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  picture(painter);
  // Painting must end before the icon takes its copy of the pixmap.
  painter.end();
  return QIcon(pixmap);
}

const QColor kOutline(64, 64, 64);
const QColor kFolderBack(214, 170, 40);
const QColor kFolderFront(250, 214, 90);

void DrawPage(QPainter& p) {
  // A sheet with its top right corner folded down.
  const QPolygon sheet({{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}});
  p.setPen(kOutline);
  p.setBrush(Qt::white);
  p.drawPolygon(sheet);
  p.drawPolyline(QPolygon({{10, 1}, {10, 4}, {13, 4}}));
}

void DrawDriveBox(QPainter& p, const QColor& body) {
  p.setPen(kOutline);
  p.setBrush(body);
  // With a pen the outline adds one pixel to each size, so this box covers x 1 to 14 and y 6 to
  // 12; without a pen, as below, a rectangle fills exactly its width and height.
  p.drawRect(1, 6, 13, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 200, 0));
  p.drawRect(11, 10, 2, 1);
}

}  // namespace

QIcon ExecutableFileIcon() {
  // A small program window: a frame with a blue title bar.
  static const QIcon icon = Draw([](QPainter& p) {
    p.setPen(kOutline);
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 160));
    // Fills x 2 to 13, just inside the frame's side lines at 1 and 14.
    p.drawRect(2, 3, 12, 3);
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(12, 4, 1, 1);
  });
  return icon;
}

QIcon PlainFileIcon() {
  static const QIcon icon = Draw([](QPainter& p) {
    DrawPage(p);
    p.setPen(QColor(160, 160, 160));
    for (int y = 6; y <= 12; y += 2) p.drawLine(5, y, 11, y);
  });
  return icon;
}

QIcon ClosedFolderIcon() {
  static const QIcon icon = Draw([](QPainter& p) {
    p.setPen(kOutline);
    p.setBrush(kFolderBack);
    p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 4}, {14, 4}, {14, 13}, {1, 13}}));
    p.setBrush(kFolderFront);
    // Starts at y 6, so the back shows above it as a strip with the tab.
    p.drawRect(1, 6, 13, 7);
  });
  return icon;
}

QIcon OpenFolderIcon() {
  static const QIcon icon = Draw([](QPainter& p) {
    p.setPen(kOutline);
    p.setBrush(kFolderBack);
    p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 4}, {13, 4}, {13, 7}, {1, 13}}));
    // The front flap lies open, slanted towards the viewer.
    p.setBrush(kFolderFront);
    p.drawPolygon(QPolygon({{4, 7}, {15, 7}, {12, 13}, {1, 13}}));
  });
  return icon;
}

QIcon VolumeIcon(platform::VolumeKind kind) {
  using platform::VolumeKind;
  static const QIcon fixed = Draw([](QPainter& p) { DrawDriveBox(p, QColor(192, 192, 192)); });
  static const QIcon removable = Draw([](QPainter& p) {
    DrawDriveBox(p, QColor(192, 192, 192));
    // DrawDriveBox() leaves the painter without a pen, so the line would not show unless one is
    // set here.
    p.setPen(Qt::black);
    p.drawLine(3, 8, 9, 8);  // the slot of the medium
  });
  static const QIcon network = Draw([](QPainter& p) {
    p.setPen(kOutline);
    p.drawLine(7, 12, 7, 15);
    p.drawLine(2, 15, 13, 15);
    // Drawn after the lines, so the box covers the upper end of the upright one at y 12.
    DrawDriveBox(p, QColor(150, 190, 230));
  });
  static const QIcon optical = Draw([](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kOutline);
    p.setBrush(QColor(220, 220, 235));
    // The half pixels put the outline on pixel centres, from 1.5 to 14.5; the hole shares the
    // middle at 8.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6, 6, 4, 4));
  });
  static const QIcon ram = Draw([](QPainter& p) {
    p.setPen(kOutline);
    p.setBrush(QColor(0, 110, 60));
    p.drawRect(1, 5, 13, 6);
    p.setPen(QColor(220, 180, 60));
    // Six pins, at x 2 to 12, start just below the board's lower edge at y 11.
    for (int x = 2; x <= 13; x += 2) p.drawLine(x, 12, x, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(3, 7, 3, 3);
    p.drawRect(9, 7, 3, 3);
  });
  switch (kind) {
    case VolumeKind::Removable:
      return removable;
    case VolumeKind::Network:
      return network;
    case VolumeKind::Optical:
      return optical;
    case VolumeKind::Ram:
      return ram;
    case VolumeKind::Fixed:
      break;
  }
  return fixed;
}

}  // namespace kestrova::widgets
