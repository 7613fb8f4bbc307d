// Draws the program's pictures into res/: the icon (32 × 32 in 256 colours, as a
// palette PNG and as a Windows .ico), a 128 × 128 icon for desktop launchers, and
// the help window's credits banner (298 × 17, 24-bit, on white, which the help
// window shows as transparent).
//
//   make_pictures <res folder>

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cstdio>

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

void DrawDigit(QPainter& p, int digit, int x, int y, const QColor& colour) {
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 3; ++col)
      if (kDigits[digit][row] & (4 >> col)) p.fillRect(x + col, y + row, 1, 1, colour);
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

void DrawSheet(QPainter& p, int x, int y, int w, int h, const QColor& paper) {
  const int fold = 6;
  const QColor edge(0x44, 0x55, 0x66);
  p.setPen(Qt::NoPen);
  p.setBrush(paper);
  p.drawPath(Sheet(x, y, w, h, fold));
  p.setBrush(QColor(0xc8, 0xd0, 0xd8));
  QPainterPath corner;
  corner.moveTo(x + w - fold, y);
  corner.lineTo(x + w - fold, y + fold);
  corner.lineTo(x + w, y + fold);
  corner.closeSubpath();
  p.drawPath(corner);
  // Edges as one-unit bands, so the 32-pixel drawing stays crisp.
  p.setBrush(edge);
  p.drawRect(x, y, w - fold, 1);
  p.drawRect(x, y, 1, h + 1);
  p.drawRect(x, y + h, w + 1, 1);
  p.drawRect(x + w, y + fold, 1, h - fold);
  for (int i = 0; i < fold; ++i) p.drawRect(x + w - fold + i, y + i, 1, 1);
  p.drawRect(x + w - fold, y, 1, fold);
  p.drawRect(x + w - fold, y + fold, fold, 1);
}

// The program icon on a 32-unit grid: two sheets behind one another, the front one
// a numbered list (001, 002, 003), each number followed by a name line.
QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.scale(size / 32.0, size / 32.0);
  DrawSheet(p, 9, 1, 19, 24, QColor(0xe4, 0xea, 0xf0));
  DrawSheet(p, 3, 6, 20, 24, Qt::white);
  const std::array<QColor, 3> numbers{QColor(0xd0, 0x40, 0x20), QColor(0x20, 0x70, 0xc0),
                                      QColor(0x20, 0x90, 0x40)};
  for (int line = 0; line < 3; ++line) {
    const int y = 12 + line * 6;
    DrawDigit(p, 0, 5, y, numbers[line]);
    DrawDigit(p, line + 1, 9, y, numbers[line]);
    p.fillRect(13, y + 2, 8 - (line == 1 ? 2 : 0), 1, QColor(0x88, 0x96, 0xa4));
  }
  return image;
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

// A Windows icon holding one 32 × 32 image in 256 colours: a BITMAPINFOHEADER
// image of twice the height (colours, then the transparency mask), rows bottom up.
QByteArray ToIco(const QImage& indexed) {
  const int w = indexed.width(), h = indexed.height();
  const int maskStride = ((w + 31) / 32) * 4;
  QByteArray image;
  {
    QDataStream s(&image, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(8) << quint32(0)
      << quint32(w * h + maskStride * h) << qint32(0) << qint32(0) << quint32(256) << quint32(0);
    const QList<QRgb> table = indexed.colorTable();
    for (int i = 0; i < 256; ++i) {
      const QRgb c = i < table.size() ? table[i] : 0;
      s << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(0);
    }
    for (int y = h - 1; y >= 0; --y)
      for (int x = 0; x < w; ++x) s << quint8(indexed.pixelIndex(x, y));
    for (int y = h - 1; y >= 0; --y) {
      QByteArray row(maskStride, '\0');
      for (int x = 0; x < w; ++x)
        if (qAlpha(indexed.pixel(x, y)) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
      s.writeRawData(row.constData(), int(row.size()));
    }
  }
  QByteArray ico;
  QDataStream s(&ico, QIODevice::WriteOnly);
  s.setByteOrder(QDataStream::LittleEndian);
  s << quint16(0) << quint16(1) << quint16(1);
  s << quint8(w) << quint8(h) << quint8(0) << quint8(0) << quint16(1) << quint16(8)
    << quint32(image.size()) << quint32(6 + 16);
  s.writeRawData(image.constData(), int(image.size()));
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

bool Save(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures <res folder>\n");
    return 2;
  }
  const QString res = QString::fromLocal8Bit(argv[1]);
  const QImage icon = ToPalette(DrawIcon(32));
  bool ok = icon.save(res + QStringLiteral("/kestrova.png"));
  ok = DrawIcon(128).save(res + QStringLiteral("/kestrova-128.png")) && ok;
  ok = Save(res + QStringLiteral("/kestrova.ico"), ToIco(icon)) && ok;
  ok = DrawBanner().save(res + QStringLiteral("/banner.png")) && ok;
  if (!ok) std::fprintf(stderr, "make_pictures: could not write the pictures\n");
  return ok ? 0 : 1;
}
