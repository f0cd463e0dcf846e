// icon_pixels PICTURE OUTPUT: a build step. Turns a program's icon picture
// into the raw pixels its resources hold, so that the program gives its
// windows their icon without decoding a picture at its start (decoding
// first looks through every image format plugin installed). The output is
// the width and the height as two 32-bit numbers, then the rows of
// QImage::Format_ARGB32_Premultiplied, in this machine's byte order; the
// programs read it with platform::builtInIcon().
#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <cstdio>

int main(int argc, char *argv[]) {
  QCoreApplication application(argc, argv);
  if (argc != 3) {
    std::fputs("usage: icon_pixels PICTURE OUTPUT\n", stderr);
    return 2;
  }
  QImage image;
  if (!image.load(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "icon_pixels: cannot read %s\n", argv[1]);
    return 1;
  }
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QFile output(QString::fromLocal8Bit(argv[2]));
  const uint32_t size[2] = {uint32_t(image.width()), uint32_t(image.height())};
  bool written = output.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                 output.write(reinterpret_cast<const char *>(size),
                              sizeof size) == qint64(sizeof size);
  const qint64 rowBytes = qint64(image.width()) * 4;
  for (int y = 0; written && y < image.height(); ++y)
    written =
        output.write(reinterpret_cast<const char *>(image.constScanLine(y)),
                     rowBytes) == rowBytes;
  if (!written || !output.flush()) {
    std::fprintf(stderr, "icon_pixels: cannot write %s\n", argv[2]);
    output.remove();
    return 1;
  }
  return 0;
}
