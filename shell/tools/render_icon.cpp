// Build-time tool: the program's icon at the sizes of the icon theme, drawn
// by the same SVG renderer as the window draws it.
//   render_icon ICON.svg OUT-FOLDER NAME SIZE...
// writes OUT-FOLDER/<SIZE>x<SIZE>/apps/NAME.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: render_icon ICON.svg OUT-FOLDER NAME SIZE...\n");
    return 2;
  }
  // The icon's text needs fonts, and fonts an application; no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "render_icon: %s: not an SVG image\n", argv[1]);
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    bool number = false;
    const int size = QString::fromLatin1(argv[i]).toInt(&number);
    if (!number || size < 1 || size > 4096) {
      std::fprintf(stderr, "render_icon: %s: not a size in pixels\n", argv[i]);
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    QSaveFile file(QStringLiteral("%1/%2.png").arg(folder, QString::fromLocal8Bit(argv[3])));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") ||
        !file.commit()) {
      std::fprintf(stderr, "render_icon: %s: %s\n", qPrintable(file.fileName()),
                   qPrintable(file.errorString()));
      return 1;
    }
  }
  return 0;
}
