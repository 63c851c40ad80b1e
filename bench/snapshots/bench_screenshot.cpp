// The screenshot pipeline on a 3840 x 2160 X screen: grab, blur, thumbnail and
// PNG encoding per shot through the screen shooter (its worker on its own
// thread, the answer back on the main thread), beside the floor: the same Qt
// calls made directly on the main thread. Time and peak memory per shot, the
// median of several shots, with blurring on and off. Starts its own X server
// of that size when the display it got is smaller.
#include "tracking/snapshots/image_shooter/CScreenshotWorker_linux.h"
#include "tracking/snapshots/image_shooter/CThreadedImageShooter.h"
#include "tracking/snapshots/image_shooter/ImageFinishing.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kShots = 7;
const char* kChildFlag = "PN_BENCH_SCREENSHOT_DISPLAY";

// A desktop-like picture: panels, text and a photo-like gradient, so that the
// PNG encoder has real work.
class DesktopWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(40, 70, 110));
        gradient.setColorAt(1, QColor(200, 140, 90));
        painter.fillRect(rect(), gradient);
        QRandomGenerator generator(42);
        for (int i = 0; i < 60; ++i) {
            const QRect panel(generator.bounded(width() - 600), generator.bounded(height() - 400),
                              200 + generator.bounded(400), 120 + generator.bounded(280));
            painter.fillRect(panel, QColor::fromHsv(generator.bounded(360), 40, 240));
            painter.setPen(Qt::black);
            for (int line = 0; line < panel.height() / 18; ++line)
                painter.drawText(panel.x() + 8, panel.y() + 18 * (line + 1),
                                 QStringLiteral("Line %1 of a document with ordinary words in it").arg(line));
        }
    }
};

// Peak resident memory since the last reset, and its reset (clear_refs 5).
qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

qint64 currentRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct SSample
{
    double ms = 0;
    qint64 peakKb = 0;   // peak resident memory above the resident memory at the start
    qint64 pngBytes = 0;
};

template <typename Shot>
SSample measure(Shot shot)
{
    QCoreApplication::processEvents();
    resetPeakRss();
    const qint64 before = currentRssKb();
    QElapsedTimer timer;
    timer.start();
    const qint64 bytes = shot();
    SSample sample;
    sample.ms = timer.nsecsElapsed() / 1e6;
    sample.peakKb = peakRssKb() - before;
    sample.pngBytes = bytes;
    return sample;
}

// The floor: the Qt calls themselves, on the calling thread.
qint64 floorShot(bool blur)
{
    QImage image = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, -1, -1).toImage();
    if (blur)
        image = PN::ImageShooter::blurImage(image, 50);
    const QImage thumbnail = image.scaled(QSize(190, 125), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Q_UNUSED(thumbnail);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.write(image);
    return bytes.size();
}

// The pipeline: one request through the screen shooter, until its answer is here.
qint64 pipelineShot(CThreadedImageShooter& shooter, bool blur)
{
    PN::ImageShooter::SImageshotRequest request;
    request.screenshotPolicy = 1;
    request.blur = blur;
    request.createThumbnails = true;
    qint64 bytes = -1;
    QMetaObject::Connection connection = QObject::connect(
        &shooter, &CAbstractImageShooter::screenshotsReady,
        [&bytes](std::shared_ptr<QList<QImage>>, std::shared_ptr<QList<QByteArray>> data,
                 PN::ImageShooter::Dimensions, bool, QDateTime, PN::ImageShooter::ImageshotId) {
            bytes = data->isEmpty() ? 0 : data->first().size();
        });
    shooter.take(request);
    while (bytes < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(connection);
    return bytes;
}

SSample median(std::vector<SSample> samples)
{
    auto middle = [&](auto key) {
        std::vector<double> values;
        for (const SSample& s : samples)
            values.push_back(key(s));
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    SSample result;
    result.ms = middle([](const SSample& s) { return s.ms; });
    result.peakKb = qint64(middle([](const SSample& s) { return double(s.peakKb); }));
    result.pngBytes = qint64(middle([](const SSample& s) { return double(s.pngBytes); }));
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty(kChildFlag)) {
        // A display of the benchmark's size of its own.
        setenv(kChildFlag, "1", 1);
        unsetenv("DISPLAY");
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                   const_cast<char*>("-s"), const_cast<char*>("-screen 0 3840x2160x24"), argv[0]};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    // Large buffers straight from the system and back to it when freed, so
    // that the resident peak of each shot can be seen apart from the last one.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XDG_SESSION_TYPE");
    QApplication application(argc, argv);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(kWidth, kHeight)) {
        std::fprintf(stderr, "bench_screenshot: screen is %dx%d, not %dx%d\n", screen.width(), screen.height(),
                     kWidth, kHeight);
        return 1;
    }
    DesktopWindow window;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(0, 0, kWidth, kHeight);
    window.show();
    QElapsedTimer shown;
    shown.start();
    // Exposed, painted and flushed to the X server before the first grab.
    while (shown.elapsed() < 1000 || !(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (shown.elapsed() > 20000)
            return 1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    CThreadedImageShooter shooter(new CScreenshotWorker_linux);
    std::printf("Screenshot pipeline on a %dx%d screen, median of %d shots\n", kWidth, kHeight, kShots);
    std::printf("%-10s %-30s %10s %14s %12s\n", "blur", "variant", "ms/shot", "peak MB/shot", "PNG KB");
    for (bool blur : {false, true}) {
        floorShot(blur);   // warm-up of both paths
        pipelineShot(shooter, blur);
        std::vector<SSample> floorSamples;
        std::vector<SSample> pipelineSamples;
        for (int i = 0; i < kShots; ++i) {
            floorSamples.push_back(measure([blur]() { return floorShot(blur); }));
            pipelineSamples.push_back(measure([&shooter, blur]() { return pipelineShot(shooter, blur); }));
        }
        const SSample floor = median(floorSamples);
        const SSample pipeline = median(pipelineSamples);
        const char* blurText = blur ? "on" : "off";
        std::printf("%-10s %-30s %10.1f %14.1f %12lld\n", blurText, "floor (Qt calls directly)", floor.ms,
                    floor.peakKb / 1024.0, floor.pngBytes / 1024);
        std::printf("%-10s %-30s %10.1f %14.1f %12lld\n", blurText, "pipeline (screen shooter)", pipeline.ms,
                    pipeline.peakKb / 1024.0, pipeline.pngBytes / 1024);
        std::printf("%-10s %-30s %10.2fx %13.2fx\n", blurText, "pipeline / floor", pipeline.ms / floor.ms,
                    floor.peakKb > 0 ? double(pipeline.peakKb) / floor.peakKb : 0.0);
    }
    shooter.stop();
    return 0;
}
