/*
 * Paints the small control icons in memory, each as a file name paired with a 16-unit square
 * image. DrawControlIcons hands Draw one painting function per icon, and Draw gives each a blank
 * canvas and a fresh painter, so pens, brushes and hints never carry over to the next icon.
 * DrawEverything in make_pictures.cpp takes the list, puts the names under controls/, and either
 * saves the images or compares their pixels with those on disk, so moving a single pixel here
 * makes --check fail until the pictures are written again.
 */
#include "control_icons.h"

#include <QPainter>
#include <QPolygon>
#include <functional>

namespace {

constexpr int kSide = 16;

QImage Draw(const std::function<void(QPainter&)>& picture) {
  QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  picture(painter);
  // Ends painting before the image is returned, as a painter must not stay active on an image that
  // is handed on.
  painter.end();
  return image;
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
  // A polyline is never filled, so this adds only the two inner edges of the fold; the polygon
  // already drew the slanted one.
  p.drawPolyline(QPolygon({{10, 1}, {10, 4}, {13, 4}}));
}

void DrawDriveBox(QPainter& p, const QColor& body) {
  p.setPen(kOutline);
  p.setBrush(body);
  // A one-pixel pen makes the rectangle one pixel larger than its size: 13 by 6 covers columns 1
  // to 14 and rows 6 to 12.
  p.drawRect(1, 6, 13, 6);
  // Without a pen the size is exact, so the lamp is 2 by 1 pixels. The painter is left with no
  // pen, and callers must set one before drawing lines.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 200, 0));
  p.drawRect(11, 10, 2, 1);
}

}  // namespace

std::vector<ControlIcon> DrawControlIcons() {
  std::vector<ControlIcon> icons;
  // A small program window: a frame with a blue title bar.
  icons.push_back({QStringLiteral("executable-file.png"), Draw([](QPainter& p) {
                     p.setPen(kOutline);
                     p.setBrush(Qt::white);
                     p.drawRect(1, 2, 13, 11);
                     p.setPen(Qt::NoPen);
                     p.setBrush(QColor(0, 0, 160));
                     // Fills columns 2 to 13, just inside the frame's outline at 1 and 14.
                     p.drawRect(2, 3, 12, 3);
                     p.setBrush(QColor(192, 192, 192));
                     p.drawRect(12, 4, 1, 1);
                   })});
  icons.push_back({QStringLiteral("plain-file.png"), Draw([](QPainter& p) {
                     DrawPage(p);
                     p.setPen(QColor(160, 160, 160));
                     for (int y = 6; y <= 12; y += 2) p.drawLine(5, y, 11, y);
                   })});
  icons.push_back({QStringLiteral("closed-folder.png"), Draw([](QPainter& p) {
                     p.setPen(kOutline);
                     p.setBrush(kFolderBack);
                     p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 4}, {14, 4}, {14, 13}, {1, 13}}));
                     p.setBrush(kFolderFront);
                     p.drawRect(1, 6, 13, 7);
                   })});
  icons.push_back({QStringLiteral("open-folder.png"), Draw([](QPainter& p) {
                     p.setPen(kOutline);
                     p.setBrush(kFolderBack);
                     p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 4}, {13, 4}, {13, 7}, {1, 13}}));
                     // The front flap lies open, slanted towards the viewer.
                     p.setBrush(kFolderFront);
                     p.drawPolygon(QPolygon({{4, 7}, {15, 7}, {12, 13}, {1, 13}}));
                   })});
  icons.push_back({QStringLiteral("fixed-drive.png"),
                   Draw([](QPainter& p) { DrawDriveBox(p, QColor(192, 192, 192)); })});
  icons.push_back({QStringLiteral("removable-drive.png"), Draw([](QPainter& p) {
                     DrawDriveBox(p, QColor(192, 192, 192));
                     p.setPen(Qt::black);
                     p.drawLine(3, 8, 9, 8);  // the slot of the medium
                   })});
  icons.push_back({QStringLiteral("network-drive.png"), Draw([](QPainter& p) {
                     p.setPen(kOutline);
                     // Drawn before the box, whose bottom edge at row 12 then covers the top of
                     // the stem.
                     p.drawLine(7, 12, 7, 15);
                     p.drawLine(2, 15, 13, 15);
                     DrawDriveBox(p, QColor(150, 190, 230));
                   })});
  icons.push_back({QStringLiteral("optical-drive.png"), Draw([](QPainter& p) {
                     p.setRenderHint(QPainter::Antialiasing);
                     p.setPen(kOutline);
                     p.setBrush(QColor(220, 220, 235));
                     // The half-unit offset lets the outline run from 1 to 15, centred on 8 like
                     // the hole.
                     p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
                     p.setBrush(Qt::white);
                     p.drawEllipse(QRectF(6, 6, 4, 4));
                   })});
  icons.push_back({QStringLiteral("ram-drive.png"), Draw([](QPainter& p) {
                     p.setPen(kOutline);
                     p.setBrush(QColor(0, 110, 60));
                     p.drawRect(1, 5, 13, 6);
                     p.setPen(QColor(220, 180, 60));
                     // Six pins, at columns 2 to 12, starting right below the board's outline at
                     // row 11.
                     for (int x = 2; x <= 13; x += 2) p.drawLine(x, 12, x, 14);
                     p.setPen(Qt::NoPen);
                     p.setBrush(Qt::black);
                     p.drawRect(3, 7, 3, 3);
                     p.drawRect(9, 7, 3, 3);
                   })});
  return icons;
}
