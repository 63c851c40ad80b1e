// X errors on GTK's display that no GTK error trap takes, as a panel's end
// causes them: the process lives, each kind of error is logged once, and
// GTK's own error traps still get their errors.
// GTK's headers come first: Qt's "signals" macro would break GIO's.
#include <gtk/gtk.h>

#include "ui/tray/PanelLoss.h"

#include "support/LogCapture.h"

#include <QTest>

// After Qt: Xlib's macros break Qt's headers.
#include <gdk/gdkx.h>

using PN::Test::LogCapture;

namespace {

const QString XErrorLogged = QStringLiteral("X error on the tray icon's display: ");

// The entries telling of an X error with this request code.
QStringList errorEntries(const LogCapture& log, int requestCode)
{
    QStringList found;
    for (const QString& text : log.texts())
        if (text.startsWith(XErrorLogged) && text.contains(QStringLiteral(", request %1.").arg(requestCode)))
            found.append(text);
    return found;
}

} // namespace

class TestTrayPanelLoss : public QObject
{
    Q_OBJECT

    GdkDisplay* m_display = nullptr;
    Display* m_xdisplay = nullptr;
    Window m_gone = 0;

    // Requests naming the window gone, each answered before it returns.
    void mapGone(int times)
    {
        for (int i = 0; i < times; ++i) {
            XMapWindow(m_xdisplay, m_gone);
            XSync(m_xdisplay, 0);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(gtk_init_check(nullptr, nullptr));
        m_display = gdk_display_get_default();
        m_xdisplay = GDK_DISPLAY_XDISPLAY(m_display);
        // Once, however often it is called (a tray icon calls it at each start).
        PN::Tray::outlivePanelLoss();
        PN::Tray::outlivePanelLoss();
        // A window that another client destroyed, as a panel takes the icon's.
        m_gone = XCreateSimpleWindow(m_xdisplay, DefaultRootWindow(m_xdisplay), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(m_xdisplay, m_gone);
        XSync(m_xdisplay, 0);
    }

    // Without a trap of GTK's around them, GDK would end the process at the
    // first of these.
    void untrappedErrorsAreLoggedOncePerKind()
    {
        LogCapture log;
        mapGone(3);
        XUnmapWindow(m_xdisplay, m_gone);
        XSync(m_xdisplay, 0);
        XWindowAttributes attributes{};
        QCOMPARE(XGetWindowAttributes(m_xdisplay, m_gone, &attributes), 0);

        constexpr int MapWindow = 8;
        constexpr int UnmapWindow = 10;
        constexpr int GetWindowAttributes = 3;
        QTRY_COMPARE_WITH_TIMEOUT(errorEntries(log, GetWindowAttributes).size(), 1, 20000);
        QCOMPARE(errorEntries(log, UnmapWindow).size(), 1);
        const QStringList mapped = errorEntries(log, MapWindow);
        QCOMPARE(mapped.size(), 1);
        QVERIFY2(mapped.first().contains(QStringLiteral("BadWindow")), qPrintable(mapped.first()));
        QVERIFY(mapped.first().contains(QStringLiteral("the program goes on")));
        QCOMPARE(log.levelOf(mapped.first()), QxtLogger::WarningLevel);

        // The same kinds again, then a new kind: the errors are noted in the
        // order they come and logged together, so once the new kind is logged
        // the repeats would have been too.
        mapGone(2);
        XUnmapWindow(m_xdisplay, m_gone);
        XSync(m_xdisplay, 0);
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        QCOMPARE(XGetGeometry(m_xdisplay, m_gone, &root, &x, &y, &width, &height, &border, &depth), 0);
        constexpr int GetGeometry = 14;
        QTRY_COMPARE_WITH_TIMEOUT(errorEntries(log, GetGeometry).size(), 1, 20000);
        QCOMPARE(errorEntries(log, MapWindow).size(), 1);
        QCOMPARE(errorEntries(log, UnmapWindow).size(), 1);
    }

    // GTK's traps, nested or not, inside the one that takes what they leave.
    // What they take is not logged: it is not what a panel's end leaves, and
    // the kind's one line stays for an error that no trap takes.
    void gtkTrapsGetTheirErrors()
    {
        LogCapture log;
        gdk_x11_display_error_trap_push(m_display);
        mapGone(1);
        QCOMPARE(gdk_x11_display_error_trap_pop(m_display), int(BadWindow));

        gdk_x11_display_error_trap_push(m_display);
        gdk_x11_display_error_trap_push(m_display);
        XMapWindow(m_xdisplay, m_gone);
        QCOMPARE(gdk_x11_display_error_trap_pop(m_display), int(BadWindow));
        QCOMPARE(gdk_x11_display_error_trap_pop(m_display), int(Success));

        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        gdk_x11_display_error_trap_push(m_display);
        QCOMPARE(XQueryTree(m_xdisplay, m_gone, &root, &parent, &children, &count), 0);
        QCOMPARE(gdk_x11_display_error_trap_pop(m_display), int(BadWindow));

        // A trap popped before its error arrives still takes it: the error
        // comes in the sync of the next trap, which began after its request.
        gdk_x11_display_error_trap_push(m_display);
        XRaiseWindow(m_xdisplay, m_gone);
        gdk_x11_display_error_trap_pop_ignored(m_display);
        gdk_x11_display_error_trap_push(m_display);
        XSync(m_xdisplay, 0);
        QCOMPARE(gdk_x11_display_error_trap_pop(m_display), int(Success));

        // Every check of the errors above has run.
        for (int turn = 0; turn < 1000 && g_main_context_pending(nullptr); ++turn)
            g_main_context_iteration(nullptr, FALSE);
        constexpr int ConfigureWindow = 12;
        constexpr int QueryTree = 15;
        QCOMPARE(errorEntries(log, QueryTree), QStringList());
        QCOMPARE(errorEntries(log, ConfigureWindow), QStringList());

        // The same kinds with no trap of GTK's are logged.
        QCOMPARE(XQueryTree(m_xdisplay, m_gone, &root, &parent, &children, &count), 0);
        XSync(m_xdisplay, 0);
        QTRY_COMPARE_WITH_TIMEOUT(errorEntries(log, QueryTree).size(), 1, 20000);
        XRaiseWindow(m_xdisplay, m_gone);
        XSync(m_xdisplay, 0);
        QTRY_COMPARE_WITH_TIMEOUT(errorEntries(log, ConfigureWindow).size(), 1, 20000);
    }
};

QTEST_GUILESS_MAIN(TestTrayPanelLoss)
#include "test_tray_panel_loss.moc"
