#pragma once
// Small image files written for a test: a filled SVG square and a PNG.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

namespace PN::Test {

// A square filling its whole view box, so every device pixel of a render is painted.
inline QString writeSquareSvg(const QDir& dir, const QString& name, const QColor& colour = QColor(0x40, 0xa0, 0x6b))
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
                              "viewBox=\"0 0 16 16\"><rect x=\"0\" y=\"0\" width=\"16\" height=\"16\" fill=\"%1\"/></svg>")
                   .arg(colour.name())
                   .toUtf8());
    return path;
}

inline QString writePng(const QDir& dir, const QString& name, const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    return image.save(path, "PNG") ? path : QString();
}

} // namespace PN::Test
