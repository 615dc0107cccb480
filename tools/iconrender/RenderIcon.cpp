// Renders the program's SVG icon into a square PNG, or into a Windows icon
// file holding one PNG of each size given.
// Usage: orbel_render_icon ICON.svg OUT.png SIZE
//        orbel_render_icon ICON.svg OUT.ico SIZE...

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "IcoFile.h"

namespace {

// An empty array means the encoder failed, which main checks for. The drawing is fitted to the
// whole square, so one that is not square itself comes out stretched.
QByteArray RenderPng(QSvgRenderer& renderer, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; without this, whatever the drawing leaves bare would show
  // garbage.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) png.clear();
  return png;
}

bool WriteFile(const char* path, const QByteArray& bytes) {
  QFile file(QString::fromLocal8Bit(path));
  // Flushing here makes a failed write of buffered bytes count in the result; left to the
  // destructor, it would go unreported.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

int Usage() {
  std::fprintf(stderr,
               "usage: orbel_render_icon ICON.svg OUT.png SIZE\n"
               "       orbel_render_icon ICON.svg OUT.ico SIZE...  (sizes of 1 to 256)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::size_t outLength = std::strlen(argv[2]);
  // The match is case-sensitive and needs something before the dot, so OUT.ICO and a bare .ico are
  // both written as PNG.
  const bool ico = outLength > 4 && std::strcmp(argv[2] + outLength - 4, ".ico") == 0;
  if (!ico && argc != 4) return Usage();
  std::vector<int> sizes;
  for (int i = 3; i < argc; ++i) {
    int size = 0;
    const char* end = argv[i] + std::strlen(argv[i]);
    // The error code need not be looked at: 64px stops short of the end, while an empty argument
    // or a number too large for an int leaves size at 0, below the lower bound.
    if (std::from_chars(argv[i], end, size).ptr != end || size < 1 || size > (ico ? 256 : 1024)) return Usage();
    sizes.push_back(size);
  }

  // QGuiApplication picks its platform plugin while it is constructed, so this must come first;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "orbel_render_icon: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::string> pngs;
  for (int size : sizes) {
    const QByteArray png = RenderPng(renderer, size);
    if (png.isEmpty()) {
      std::fprintf(stderr, "orbel_render_icon: cannot make a PNG of %s\n", argv[1]);
      return 1;
    }
    pngs.emplace_back(png.constData(), static_cast<std::size_t>(png.size()));
  }
  QByteArray out;
  if (ico) {
    std::string bytes;
    std::string error;
    if (!orbel::MakeIcoFile(pngs, bytes, error)) {
      std::fprintf(stderr, "orbel_render_icon: %s\n", error.c_str());
      return 1;
    }
    out = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  } else {
    out = QByteArray(pngs[0].data(), static_cast<qsizetype>(pngs[0].size()));
  }
  // The output is opened only now, so a failure further up leaves an existing file as it was.
  if (!WriteFile(argv[2], out)) {
    std::fprintf(stderr, "orbel_render_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
