// Photographs every window built so far in its states, and a sheet of all our
// SVG images at 1x and 2x:
//   pendulo-screenshots --out DIR --svg-root DIR [--svg-root DIR ...]
// The windows run on the program's services against a fake API server in this
// process (see ShotServices.h), on a session bus with an unlocked keyring.
#include "ShotServices.h"
#include "WindowShots.h"

#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTest>
#include <QTextStream>
#include <QWidget>

#include <algorithm>

namespace {

// A window that prepare has already shown is only repainted, which keeps its hover, focus and open
// editors. The picture is read from the screen, and if the platform returns nothing, the widget is
// rendered into a pixmap instead.
bool saveWindow(QWidget* window, const QString& path)
{
    if (!window->isVisible())
        PN::Test::showAndSettle(window);
    PN::Test::paintAll();
    QPixmap shot = window->screen()->grabWindow(window->winId());
    if (shot.isNull())
        shot = window->grab();
    return shot.save(path, "PNG");
}

// Sorting makes the order of the sheet independent of the order in which the file system lists the
// files. No roots give an empty list.
QStringList svgFiles(const QStringList& roots)
{
    QStringList files;
    for (const QString& root : roots) {
        QDirIterator it(root, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// One row per image: its name, then the image at 1x and at 2x on white and on grey.
bool saveSvgSheet(const QStringList& files, const QStringList& roots, const QString& path)
{
    // A cell is 208 pixels: 192 for an image of at most 96 pixels drawn at 2x, and 16 to spare.
    // With the name column the sheet is 360 + 4 * 208 = 1192 pixels wide.
    const int cell = 2 * 96 + 16;
    const int nameWidth = 360;
    const int rowHeight = cell;
    // The 30 extra pixels hold the headers. Ten files give a height of 10 * 208 + 30 = 2110, and
    // no files still leave room for one blank row.
    QImage sheet(nameWidth + 4 * cell, std::max(1, int(files.size())) * rowHeight + 30, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(QFont(QStringLiteral("Roboto"), 10));
    const QStringList headers{QStringLiteral("1x on white"), QStringLiteral("2x on white"),
                              QStringLiteral("1x on grey"), QStringLiteral("2x on grey")};
    for (int column = 0; column < headers.size(); ++column)
        painter.drawText(QRect(nameWidth + column * cell, 0, cell - 8, 30), Qt::AlignCenter, headers.at(column));
    int y = 30;
    for (const QString& file : files) {
        QString name = file;
        // Shortens the path to the part below its root, so "images/tray/on.svg" under the root
        // "images" is labelled "tray/on.svg".
        for (const QString& root : roots)
            if (name.startsWith(root))
                name = QDir(root).relativeFilePath(file);
        QSvgRenderer renderer(file);
        QSize size = renderer.defaultSize();
        // A file that cannot be read has no default size. The fallback still gives it a row, with
        // empty boxes and its name in red.
        if (size.isEmpty())
            size = QSize(24, 24);
        // Large artwork is shown scaled to fit the cell at 2x.
        size = size.scaled(std::min(size.width(), 96), std::min(size.height(), 96), Qt::KeepAspectRatio);
        painter.setPen(renderer.isValid() ? Qt::black : Qt::red);
        painter.drawText(QRect(8, y, nameWidth - 16, rowHeight), Qt::AlignVCenter | Qt::TextWordWrap,
                         renderer.isValid() ? name : name + QStringLiteral(" (unreadable)"));
        for (int column = 0; column < 4; ++column) {
            // The columns run 1x, 2x, 1x, 2x, the first two on white and the last two on grey.
            // This must match the order of the headers above.
            const int scale = (column % 2) + 1;
            const QRect box(nameWidth + column * cell, y, cell - 8, rowHeight - 8);
            painter.fillRect(box, column < 2 ? QColor(Qt::white) : QColor(0xda, 0xda, 0xda));
            painter.setPen(QColor(0xda, 0xda, 0xda));
            painter.drawRect(box);
            // The SVG is rendered anew for each scale, not enlarged from the 1x image, so 2x shows
            // real detail. Artwork of 200 by 100 becomes 96 by 48 at 1x and 192 by 96 at 2x.
            QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter imagePainter(&image);
            renderer.render(&imagePainter);
            imagePainter.end();
            painter.drawImage(box.center() - QPoint(image.width() / 2, image.height() / 2), image);
        }
        y += rowHeight;
    }
    painter.end();
    return sheet.save(path, "PNG");
}

} // namespace

// Returns 0 when every picture and the sheet were saved, 1 when at least one failed, and 2 when
// the output directory is missing or cannot be made. One failed picture does not stop the others.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output directory."), QStringLiteral("DIR"));
    const QCommandLineOption svgOption(QStringLiteral("svg-root"), QStringLiteral("Directory searched for SVGs."),
                                       QStringLiteral("DIR"));
    parser.addOptions({outOption, svgOption});
    parser.process(app);
    QTextStream err(stderr);
    const QString out = parser.value(outOption);
    if (out.isEmpty() || !QDir().mkpath(out)) {
        err << "pendulo-screenshots: --out DIR is required and must be writable" << Qt::endl;
        return 2;
    }

    // What main and the GUI manager set up at start: the name, the fonts and the
    // application style sheet.
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);
    QCoreApplication::setApplicationName(QStringLiteral("Pendulo"));
    CWinUtil::applyApplicationLook();

    int failures = 0;
    // With QT_SCALE_FACTOR=2 the names end in "@2x.png", so runs at different scales can share one
    // output directory.
    const QString suffix = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
        ? QStringLiteral("@%1x").arg(qEnvironmentVariable("QT_SCALE_FACTOR"))
        : QString();
    QElapsedTimer clock;
    clock.start();
    // Entries run strictly in list order, because steps and pictures change the shared services
    // for those after them. An entry with a step produces no file.
    for (const SWindowShot& shot : windowShots()) {
        if (shot.step) {
            shot.step();
            continue;
        }
        const QString path = QDir(out).filePath(shot.name + suffix + QStringLiteral(".png"));
        bool saved = false;
        if (shot.picture) {
            const QPixmap picture = shot.picture();
            saved = !picture.isNull() && picture.save(path, "PNG");
        } else {
            QWidget* window = shot.create();
            if (shot.prepare)
                shot.prepare(window);
            // The order is prepare, save, done, delete: done may still use the window, and
            // whatever it waits for has ended before the next entry starts.
            saved = saveWindow(window, path);
            if (shot.done)
                shot.done(window);
            delete window;
        }
        if (saved) {
            // The clock restarts only after a saved picture, so the printed time also includes any
            // steps and failed pictures since the previous one.
            QTextStream(stdout) << path << " (" << clock.restart() << " ms)" << Qt::endl;
        } else {
            err << "pendulo-screenshots: cannot photograph " << shot.name << Qt::endl;
            ++failures;
        }
    }

    // Without any svg-root the sheet is still written, with only its headers, and counts as a
    // success.
    const QStringList roots = parser.values(svgOption);
    const QString sheetPath = QDir(out).filePath(QStringLiteral("svg_sheet%1.png").arg(suffix));
    if (saveSvgSheet(svgFiles(roots), roots, sheetPath))
        QTextStream(stdout) << sheetPath << Qt::endl;
    else
        ++failures;
    return failures == 0 ? 0 : 1;
}
