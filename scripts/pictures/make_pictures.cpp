// Draws every picture of the program into res/: the icon (32 × 32 in 256
// colours, as a palette PNG), the Windows .ico with every size Windows asks
// for (16 to 64 pixels in 32-bit colour with alpha, 256 as PNG), the icon of the desktop's
// hicolor theme in res/icons/ (16 to 256 pixels, and scalable SVG), the help
// window's credits banner (298 × 17, 24-bit, on white, which the help window
// shows as transparent), and the small pictures of the file-browsing controls
// in res/controls/. With --check it writes nothing and tells which pictures in
// the folder are not what the drawing draws.
//
//   make_pictures [--check] <res folder>

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cstdio>
#include <vector>

#include "control_icons.h"

namespace {

// Digits of a 3 × 5 pixel font; each row is three bits, the high bit on the left.
constexpr std::array<std::array<int, 5>, 10> kDigits{{
    {7, 5, 5, 5, 7},  // 0
    {2, 6, 2, 2, 7},  // 1
    {7, 1, 7, 4, 7},  // 2
    {7, 1, 3, 1, 7},  // 3
    {5, 5, 7, 1, 1},  // 4
    {7, 4, 7, 1, 7},  // 5
    {7, 4, 7, 5, 7},  // 6
    {7, 1, 1, 1, 1},  // 7
    {7, 5, 7, 5, 7},  // 8
    {7, 5, 7, 1, 7},  // 9
}};

// Where the icon is drawn: a QPainter for the PNG pictures, or SVG text for the
// scalable icon, so that both come from one drawing. Every shape is a filled
// path in one solid colour, in units of a 32-unit grid.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Fill(const QPainterPath& path, const QColor& colour) = 0;
  void FillRect(int x, int y, int w, int h, const QColor& colour) {
    QPainterPath path;
    path.addRect(x, y, w, h);
    Fill(path, colour);
  }
};

class PainterCanvas final : public Canvas {
 public:
  explicit PainterCanvas(QPainter& painter) : p_(painter) { p_.setPen(Qt::NoPen); }
  void Fill(const QPainterPath& path, const QColor& colour) override { p_.fillPath(path, colour); }

 private:
  QPainter& p_;
};

class SvgCanvas final : public Canvas {
 public:
  void Fill(const QPainterPath& path, const QColor& colour) override {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      d += QStringLiteral("%1%2 %3")
               .arg(e.isMoveTo() ? QStringLiteral("M") : QStringLiteral("L"))
               .arg(e.x)
               .arg(e.y);
    }
    body_ += QStringLiteral("  <path fill=\"%1\" d=\"%2Z\"/>\n").arg(colour.name(), d);
  }
  QByteArray Document() const {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
                           "viewBox=\"0 0 32 32\" shape-rendering=\"crispEdges\">\n") +
            body_ + QStringLiteral("</svg>\n"))
        .toUtf8();
  }

 private:
  QString body_;
};

void DrawDigit(Canvas& c, int digit, int x, int y, const QColor& colour) {
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 3; ++col)
      if (kDigits[digit][row] & (4 >> col)) c.FillRect(x + col, y + row, 1, 1, colour);
}

// A sheet of paper with a folded top-right corner, in icon units.
QPainterPath Sheet(int x, int y, int w, int h, int fold) {
  QPainterPath path;
  path.moveTo(x, y);
  path.lineTo(x + w - fold, y);
  path.lineTo(x + w, y + fold);
  path.lineTo(x + w, y + h);
  path.lineTo(x, y + h);
  path.closeSubpath();
  return path;
}

void DrawSheet(Canvas& c, int x, int y, int w, int h, const QColor& paper) {
  const int fold = 6;
  const QColor edge(0x44, 0x55, 0x66);
  c.Fill(Sheet(x, y, w, h, fold), paper);
  QPainterPath corner;
  corner.moveTo(x + w - fold, y);
  corner.lineTo(x + w - fold, y + fold);
  corner.lineTo(x + w, y + fold);
  corner.closeSubpath();
  c.Fill(corner, QColor(0xc8, 0xd0, 0xd8));
  // Edges as one-unit bands, so the 32-pixel drawing stays crisp.
  c.FillRect(x, y, w - fold, 1, edge);
  c.FillRect(x, y, 1, h + 1, edge);
  c.FillRect(x, y + h, w + 1, 1, edge);
  c.FillRect(x + w, y + fold, 1, h - fold, edge);
  for (int i = 0; i < fold; ++i) c.FillRect(x + w - fold + i, y + i, 1, 1, edge);
  c.FillRect(x + w - fold, y, 1, fold, edge);
  c.FillRect(x + w - fold, y + fold, fold, 1, edge);
}

// The program icon on a 32-unit grid: two sheets behind one another, the front one
// a numbered list (001, 002, 003), each number followed by a name line.
void DrawIcon(Canvas& c) {
  DrawSheet(c, 9, 1, 19, 24, QColor(0xe4, 0xea, 0xf0));
  DrawSheet(c, 3, 6, 20, 24, Qt::white);
  const std::array<QColor, 3> numbers{QColor(0xd0, 0x40, 0x20), QColor(0x20, 0x70, 0xc0),
                                      QColor(0x20, 0x90, 0x40)};
  for (int line = 0; line < 3; ++line) {
    const int y = 12 + line * 6;
    DrawDigit(c, 0, 5, y, numbers[line]);
    DrawDigit(c, line + 1, 9, y, numbers[line]);
    c.FillRect(13, y + 2, 8 - (line == 1 ? 2 : 0), 1, QColor(0x88, 0x96, 0xa4));
  }
}

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.scale(size / 32.0, size / 32.0);
  // Below 32 pixels the units are smoothed, or the one-unit edges would vanish.
  p.setRenderHint(QPainter::Antialiasing, size < 32);
  PainterCanvas canvas(p);
  DrawIcon(canvas);
  return image;
}

QByteArray DrawScalableIcon() {
  SvgCanvas canvas;
  DrawIcon(canvas);
  return canvas.Document();
}

// Keeps the picture's own colours as its palette; the drawing uses only a few, so
// nothing is lost. Entry 0 is the fully transparent background.
QImage ToPalette(const QImage& argb) {
  QList<QRgb> table{qRgba(0, 0, 0, 0)};
  QHash<QRgb, int> index{{qRgba(0, 0, 0, 0), 0}};
  QImage out(argb.size(), QImage::Format_Indexed8);
  for (int y = 0; y < argb.height(); ++y) {
    uchar* row = out.scanLine(y);
    for (int x = 0; x < argb.width(); ++x) {
      QRgb c = argb.pixel(x, y);
      if (qAlpha(c) == 0) c = qRgba(0, 0, 0, 0);
      auto it = index.find(c);
      if (it == index.end()) {
        if (table.size() == 256) qFatal("the icon needs more than 256 colours");
        it = index.insert(c, int(table.size()));
        table.append(c);
      }
      row[x] = uchar(*it);
    }
  }
  out.setColorTable(table);
  return out;
}

// Every size Windows shows the icon at: small icons and lists at 100 % to
// 250 % scale, the taskbar, Alt+Tab, Explorer's large and extra large views.
constexpr std::array<int, 8> kWindowsIconSizes{16, 20, 24, 32, 40, 48, 64, 256};

// One image of a Windows icon: a BITMAPINFOHEADER image of twice the height,
// 32-bit colour with straight alpha, then the transparency mask, rows bottom
// up; from 256 pixels on a PNG, as Windows reads it there.
QByteArray IcoImage(const QImage& picture) {
  QByteArray image;
  if (picture.width() >= 256) {
    QBuffer buffer(&image);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return image;
  }
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  const int w = argb.width(), h = argb.height();
  const int maskStride = ((w + 31) / 32) * 4;
  QDataStream s(&image, QIODevice::WriteOnly);
  s.setByteOrder(QDataStream::LittleEndian);
  s << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(32) << quint32(0)
    << quint32(w * h * 4 + maskStride * h) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const QRgb c = argb.pixel(x, y);
      s << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(qAlpha(c));
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    QByteArray row(maskStride, '\0');
    for (int x = 0; x < w; ++x)
      if (qAlpha(argb.pixel(x, y)) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    s.writeRawData(row.constData(), int(row.size()));
  }
  return image;
}

// A Windows icon: its directory, then each image in the order listed.
QByteArray ToIco(const std::vector<QImage>& pictures) {
  std::vector<QByteArray> images;
  for (const QImage& picture : pictures) images.push_back(IcoImage(picture));
  QByteArray ico;
  QDataStream s(&ico, QIODevice::WriteOnly);
  s.setByteOrder(QDataStream::LittleEndian);
  s << quint16(0) << quint16(1) << quint16(images.size());
  quint32 offset = quint32(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = pictures[i].width();
    // 0 stands for 256.
    s << quint8(size & 0xff) << quint8(size & 0xff) << quint8(0) << quint8(0) << quint16(1)
      << quint16(32) << quint32(images[i].size()) << offset;
    offset += quint32(images[i].size());
  }
  for (const QByteArray& image : images) s.writeRawData(image.constData(), int(image.size()));
  return ico;
}

// The credits line, drawn without smoothing so that every pixel is either the
// white background or a text colour: the help window makes exactly the white
// transparent, and smoothed edges would leave a pale fringe on its grey.
QImage DrawBanner() {
  QImage image(298, 17, QImage::Format_RGB888);
  image.fill(Qt::white);
  QPainter p(&image);
  QFont font;
  font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")});
  font.setPixelSize(12);
  font.setStyleStrategy(QFont::NoAntialias);
  p.setFont(font);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  const QRect box(0, 0, 298, 17);
  const QString lead = QStringLiteral("Kestrova 开发组 设计制作");
  const QString tail = QStringLiteral("  ·  欢迎使用，敬请指正");
  const int leadWidth = p.fontMetrics().horizontalAdvance(lead);
  const int total = leadWidth + p.fontMetrics().horizontalAdvance(tail);
  const int x = (box.width() - total) / 2;
  p.setPen(QColor(0x00, 0x33, 0x99));
  p.drawText(QRect(x, 0, leadWidth, 17), Qt::AlignLeft | Qt::AlignVCenter, lead);
  p.setPen(QColor(0x80, 0x00, 0x00));
  p.drawText(QRect(x + leadWidth, 0, box.width(), 17), Qt::AlignLeft | Qt::AlignVCenter, tail);
  return image;
}

// One file of res/: a picture (compared by its pixels, whatever the PNG
// encoder's bytes) or a file written byte for byte.
struct Output {
  QString path;
  QImage image;
  QByteArray bytes;
};

std::vector<Output> DrawEverything() {
  std::vector<Output> out;
  const QImage icon = ToPalette(DrawIcon(32));
  out.push_back({QStringLiteral("kestrova.png"), icon, {}});
  std::vector<QImage> windows_sizes;
  for (const int size : kWindowsIconSizes) windows_sizes.push_back(DrawIcon(size));
  out.push_back({QStringLiteral("kestrova.ico"), {}, ToIco(windows_sizes)});
  // The desktop's sizes of the hicolor theme; 32 is the program icon itself.
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    out.push_back({QStringLiteral("icons/hicolor/%1x%1/apps/kestrova.png").arg(size),
                   size == 32 ? icon : DrawIcon(size),
                   {}});
  }
  out.push_back(
      {QStringLiteral("icons/hicolor/scalable/apps/kestrova.svg"), {}, DrawScalableIcon()});
  out.push_back({QStringLiteral("banner.png"), DrawBanner(), {}});
  for (ControlIcon& control : DrawControlIcons())
    out.push_back({QStringLiteral("controls/") + control.file, std::move(control.image), {}});
  return out;
}

bool Write(const QString& path, const Output& output) {
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  if (!output.image.isNull()) return output.image.save(path);
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(output.bytes) == output.bytes.size();
}

bool Matches(const QString& path, const Output& output) {
  if (!output.image.isNull()) {
    const QImage on_disk(path);
    const QImage::Format format = QImage::Format_ARGB32;
    return !on_disk.isNull() && on_disk.size() == output.image.size() &&
           on_disk.convertToFormat(format) == output.image.convertToFormat(format);
  }
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.readAll() == output.bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  const bool check = argc == 3 && QByteArray(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: make_pictures [--check] <res folder>\n");
    return 2;
  }
  const QString res = QString::fromLocal8Bit(argv[argc - 1]) + QLatin1Char('/');
  bool ok = true;
  for (const Output& output : DrawEverything()) {
    const QString path = res + output.path;
    if (check && !Matches(path, output)) {
      std::fprintf(
          stderr, "make_pictures: %s is not what the drawing draws; run scripts/make-pictures.sh\n",
          qPrintable(path));
      ok = false;
    } else if (!check && !Write(path, output)) {
      std::fprintf(stderr, "make_pictures: could not write %s\n", qPrintable(path));
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
