// The foreground-application monitor on a private X server: windows of our own
// named as active on the root window.
#include "support/LogCapture.h"

#include "core/settings/CSettingList.h"
#include "tracking/applications/CApplicationsMonitor_Lin.h"
#include "tracking/timers/CTrackingTimer.h"

#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using PN::Test::LogCapture;

namespace {

class XFixture
{
public:
    XFixture() : m_display(XOpenDisplay(nullptr)) {}
    ~XFixture()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display; }

    Window createWindow(const char* name)
    {
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
        XClassHint hint{const_cast<char*>(name), const_cast<char*>("PenduloTest")};
        XSetClassHint(m_display, window, &hint);
        XSync(m_display, False);
        return window;
    }
    void setActive(Window window)
    {
        const Atom atom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        XChangeProperty(m_display, DefaultRootWindow(m_display), atom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&window), 1);
        XSync(m_display, False);
    }
    void clearActive()
    {
        XDeleteProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False));
        XSync(m_display, False);
    }
    void destroy(Window window)
    {
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

} // namespace

class TestApplicationsMonitor : public QObject
{
    Q_OBJECT

private slots:
    void samplesTheActiveWindowAtEveryTick()
    {
        XFixture x;
        QVERIFY(x.isOpen());
        const Window editor = x.createWindow("editor");
        const Window browser = x.createWindow("browser");
        x.setActive(editor);

        QTemporaryDir dir;
        auto settings = std::make_shared<CSettingList>(dir.filePath(QStringLiteral("settings.ini")));
        auto timer = std::make_shared<CTrackingTimer>(CTrackingTimer::Deps(settings));
        CApplicationsMonitor_Lin monitor{CApplicationsMonitor_Lin::Deps(settings, timer)};
        const QDateTime from = QDateTime::currentDateTime();

        // Created but not started: tracking changes do nothing.
        monitor.onTrackingChanged(true, false);
        QVERIFY(monitor.applications(from.addSecs(-1), from.addSecs(60)).isEmpty());

        const auto sampled = [&] {
            return monitor.applications(from.addSecs(-1), QDateTime::currentDateTime().addSecs(1)).items();
        };
        // Each step waits for the tick that sampled it.
        monitor.start();
        timer->start();
        QTRY_COMPARE_WITH_TIMEOUT(sampled().size(), 1, 10000);
        x.setActive(browser);
        QTRY_COMPARE_WITH_TIMEOUT(sampled().size(), 2, 10000);

        // A failed sample is logged, and the first one closes the open slot.
        LogCapture log;
        x.destroy(browser); // a stale active window must not end the process
        QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("Can't get current application: Couldn't get name of "
                                                          "frontmost application using window properties"))
                                     >= 1,
                                 10000);
        x.clearActive();
        QTRY_VERIFY_WITH_TIMEOUT(
            log.count(QStringLiteral("Can't get current application: Coudn't get foreground window properties")) >= 1,
            10000);
        timer->stop();
        monitor.stop();

        const auto items = sampled();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].application, QStringLiteral("editor"));
        QCOMPARE(items[1].application, QStringLiteral("browser"));
        QCOMPARE(items[0].end, items[1].start);
        QVERIFY(!items[1].open); // closed by the first failed sample

        // The next success opens a new slot.
        x.setActive(editor);
        monitor.start();
        monitor.stop();
        const auto after = monitor.applications(from.addSecs(-1), QDateTime::currentDateTime().addSecs(1)).items();
        QCOMPARE(after.size(), 3);
        QCOMPARE(after[2].application, QStringLiteral("editor"));
    }

    void noDisplayIsAFailedSample()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        QTemporaryDir dir;
        auto settings = std::make_shared<CSettingList>(dir.filePath(QStringLiteral("settings.ini")));
        auto timer = std::make_shared<CTrackingTimer>(CTrackingTimer::Deps(settings));
        CApplicationsMonitor_Lin monitor{CApplicationsMonitor_Lin::Deps(settings, timer)};
        LogCapture log;
        monitor.sample();
        qputenv("DISPLAY", display);
        QCOMPARE(log.count(QStringLiteral("Can't get current application: Coudn't open display")), 1);
        QCOMPARE(log.levelOf(QStringLiteral("Can't get current application: Coudn't open display")),
                 QxtLogger::WarningLevel);
    }
};

QTEST_GUILESS_MAIN(TestApplicationsMonitor)
#include "test_applications_monitor.moc"
