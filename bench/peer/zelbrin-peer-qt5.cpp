// zelbrin-peer-qt5: the peer the fresh-process benchmark measures Zelbrin against. Qt 5's
// QImageReader reads a PSD file through whatever image plugin handles it (Debian's
// kimageformat-plugins for PSD) into a QImage, and the program exits; it writes nothing, or with
// --convert the picture as a PNG through QImageWriter, as a converter would.
//
//   zelbrin-peer-qt5 FILE             one read, as a whole process: start, read, exit
//   zelbrin-peer-qt5 --convert OUT.png FILE  one read and the PNG written
//   zelbrin-peer-qt5 --repeat N FILE  one untimed read, then N reads timed in the process, each
//                                     printed in milliseconds on a line of its own
//
// Exit status: 0 read; 1 the reader refused the file (its reason on standard error); 2 usage.
#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ReadOnce(const QString& path, qint64& pixels, const char* convertTo = nullptr) {
  QImageReader reader(path);
  const QImage image = reader.read();
  if (image.isNull()) {
    std::fprintf(stderr, "zelbrin-peer-qt5: %s: %s\n", qPrintable(path),
                 qPrintable(reader.errorString()));
    return false;
  }
  pixels = qint64{image.width()} * image.height();
  if (convertTo == nullptr) return true;
  QImageWriter writer(QString::fromLocal8Bit(convertTo), "png");
  if (!writer.write(image)) {
    std::fprintf(stderr, "zelbrin-peer-qt5: %s: %s\n", convertTo, qPrintable(writer.errorString()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 0;
  const char* file = nullptr;
  const char* convertTo = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--convert") == 0 && i + 1 < argc) {
      convertTo = argv[++i];
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
      if (repeat < 1) repeat = 1;
    } else if (file == nullptr && argv[i][0] != '-') {
      file = argv[i];
    } else {
      file = nullptr;
      break;
    }
  }
  if (file == nullptr) {
    std::fprintf(stderr, "usage: zelbrin-peer-qt5 [--repeat N | --convert OUT.png] FILE\n");
    return 2;
  }
  const QString path = QString::fromLocal8Bit(file);
  qint64 pixels = 0;
  if (!ReadOnce(path, pixels, convertTo)) return 1;
  for (int k = 0; k < repeat; ++k) {
    QElapsedTimer timer;
    timer.start();
    if (!ReadOnce(path, pixels)) return 1;
    std::printf("%.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return 0;
}
