#pragma once
// The windows of a pendulo process under test, seen from outside: found with
// xdotool among the visible windows of its process id, driven with real key
// presses and clicks (XTEST), and grabbed from the X server. Its windows are
// told apart by their size (Xvfb adds no frame).
#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QStringList>
#include <QTest>

namespace PN::Test {

// The login dialog, on its sign-in and its re-login page alike.
inline const QSize LoginDialogSize(338, 433);
// The main window on a screen higher than it.
inline const QSize MainWindowSize(455, 593);

struct SProgramWindow
{
    QString id;
    QRect geometry;   // on the screen
    bool isValid() const { return !id.isEmpty(); }
};

class ProgramWindows
{
public:
    explicit ProgramWindows(qint64 pid = 0) : m_pid(pid) {}
    void setProcessId(qint64 pid) { m_pid = pid; }

    static QString xdotool(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        if (!process.waitForFinished(20000))
            return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The windows "xdotool search" finds with these criteria. It exits with 1
    // both when none matched and when another window went away in the midst of
    // its search (Xlib's BadWindow, on stderr): such a search told nothing and
    // is made again.
    static QStringList search(const QStringList& criteria)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            QProcess process;
            process.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria);
            if (!process.waitForFinished(20000)) {
                qWarning() << "xdotool search" << criteria << "did not end";
                return {};
            }
            const QByteArray errors = process.readAllStandardError().trimmed();
            const bool answered = process.exitStatus() == QProcess::NormalExit
                && (process.exitCode() == 0 || (process.exitCode() == 1 && errors.isEmpty()));
            if (answered)
                return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            qWarning() << "xdotool search" << criteria << "failed:" << errors;
        }
        return {};
    }

    // The visible windows of the process now.
    QStringList visibleIds() const
    {
        return search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(m_pid),
                       QStringLiteral("--name"), QStringLiteral(".*")});
    }

    // The visible window of the process with this size, if there is one now.
    SProgramWindow find(QSize size) const
    {
        for (const QString& id : visibleIds()) {
            const QRect geometry = geometryOf(id);
            if (geometry.size() == size)
                return {id, geometry};
        }
        return {};
    }

    // Waits for that window; invalid when none came.
    SProgramWindow waitFor(QSize size, int timeoutMs = 30000) const
    {
        SProgramWindow window;
        (void)QTest::qWaitFor([&] { return (window = find(size)).isValid(); }, timeoutMs);
        return window;
    }

    // Waits for that window and gives it the keyboard.
    SProgramWindow waitAndFocus(QSize size, int timeoutMs = 30000) const
    {
        const SProgramWindow window = waitFor(size, timeoutMs);
        if (window.isValid())
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window.id});
        return window;
    }

    // A visible window of the process that is none of these, once there is
    // one, with the keyboard; invalid when none came.
    SProgramWindow waitForNewAndFocus(const QStringList& known, int timeoutMs = 30000) const
    {
        SProgramWindow window;
        (void)QTest::qWaitFor([&] {
            for (const QString& id : visibleIds())
                if (!known.contains(id))
                    window = {id, geometryOf(id)};
            return window.isValid();
        }, timeoutMs);
        if (window.isValid())
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window.id});
        return window;
    }

    // The top-level window with the X keyboard focus, as xdotool names windows.
    static QString focusedWindow() { return xdotool({QStringLiteral("getwindowfocus")}).trimmed(); }

    // Whether the window holds the X focus, waiting for it a while: keys sent
    // while another window has it never reach the program.
    static bool waitForXFocus(const SProgramWindow& window)
    {
        if (QTest::qWaitFor([&window] { return focusedWindow() == window.id; }, 10000))
            return true;
        qWarning("the X focus is on window \"%s\", not on %s", qPrintable(focusedWindow()), qPrintable(window.id));
        return false;
    }

    static void keys(const QStringList& names)
    {
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                            QStringLiteral("120")}
                + names);
    }

    static void type(const QString& text)
    {
        xdotool({QStringLiteral("type"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                 QStringLiteral("40"), text});
    }

    // Types the text and Return into the window once it holds the X focus.
    static bool typeAndReturn(const SProgramWindow& window, const QString& text)
    {
        if (!waitForXFocus(window))
            return false;
        type(text);
        keys({QStringLiteral("Return")});
        return true;
    }

    // A left click at a point of the window.
    static void click(const SProgramWindow& window, QPoint at)
    {
        const QPoint screen = window.geometry.topLeft() + at;
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screen.x()),
                 QString::number(screen.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // What the X server shows of the window in rect (window coordinates).
    static QImage grab(const SProgramWindow& window, QRect rect)
    {
        const QRect onScreen = rect.translated(window.geometry.topLeft());
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Mean difference per channel, 0..255; 255 for images of different sizes.
    static double difference(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size() || a.isNull())
            return 255;
        const QImage x = a.convertToFormat(QImage::Format_RGB32);
        const QImage y = b.convertToFormat(QImage::Format_RGB32);
        double sum = 0;
        for (int row = 0; row < x.height(); ++row) {
            const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
            const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
            for (int col = 0; col < x.width(); ++col)
                sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                    + std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
        return sum / (3.0 * x.width() * x.height());
    }

    // Pixels where the pictures differ clearly (by more than 48 in a channel);
    // more than they have when their sizes differ.
    static int differingPixels(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return a.width() * a.height() + 1;
        const QImage x = a.convertToFormat(QImage::Format_RGB32);
        const QImage y = b.convertToFormat(QImage::Format_RGB32);
        const auto apart = [](int p, int q) { return std::abs(p - q) > 48; };
        int count = 0;
        for (int row = 0; row < x.height(); ++row) {
            const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
            const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
            for (int col = 0; col < x.width(); ++col) {
                if (apart(qRed(p[col]), qRed(q[col])) || apart(qGreen(p[col]), qGreen(q[col]))
                    || apart(qBlue(p[col]), qBlue(q[col])))
                    ++count;
            }
        }
        return count;
    }

private:
    static QRect geometryOf(const QString& id)
    {
        int x = 0, y = 0, w = 0, h = 0;
        const QStringList lines =
            xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                x = value.toInt();
            else if (line.startsWith(QLatin1String("Y=")))
                y = value.toInt();
            else if (line.startsWith(QLatin1String("WIDTH=")))
                w = value.toInt();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                h = value.toInt();
        }
        return QRect(x, y, w, h);
    }

    qint64 m_pid = 0;
};

} // namespace PN::Test
