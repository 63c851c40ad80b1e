// Application idleness from real window activation on the test's own X
// display, with a test clock.
#include "ui/windows/CAppIdleMonitor.h"
#include "core/settings/CSettingList.h"
#include "ui/shortcuts/CShortcutManager.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace {
constexpr int kThreshold = 600000;
}

class TestAppIdleMonitor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    qint64 m_now = 1'700'000'000'000;
    std::shared_ptr<CSettingList> m_settings;
    std::shared_ptr<CShortcutManager> m_shortcuts;
    std::unique_ptr<CAppIdleMonitor> m_monitor;
    std::unique_ptr<QWidget> m_window;

    void activate()
    {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, 10000);
    }

private slots:
    void init()
    {
        m_settings = std::make_shared<CSettingList>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_shortcuts = std::make_shared<CShortcutManager>(CShortcutManager::Deps(m_settings), false);
        m_monitor = std::make_unique<CAppIdleMonitor>(CAppIdleMonitor::Deps(m_shortcuts), [this] { return m_now; },
                                                      kThreshold);
        m_window = std::make_unique<QWidget>();
        m_window->resize(200, 100);
    }

    void cleanup()
    {
        m_window.reset();
        m_monitor.reset();
        m_shortcuts.reset();
        m_settings.reset();
    }

    void notIdleWhileActiveHoweverLong()
    {
        QVERIFY(!m_monitor->isIdle());
        activate();
        m_now += 100LL * kThreshold;
        QVERIFY(!m_monitor->isIdle());
    }

    void idleFromThresholdAfterLeavingAndHotkeyMovesIt()
    {
        activate();
        // Leaving the application: its only window goes away.
        const qint64 left = m_now;
        m_window->hide();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationInactive, 10000);
        QTest::qWait(50);
        m_now = left + kThreshold - 1;
        QVERIFY(!m_monitor->isIdle());
        m_now = left + kThreshold;
        QVERIFY(m_monitor->isIdle());

        // A hot key counts as use without making the application active.
        const qint64 pressed = m_now;
        emit m_shortcuts->hotkeyPressed(PN::Core::Settings::StartTrackingHotkey);
        QVERIFY(!m_monitor->isIdle());
        m_now = pressed + kThreshold - 1;
        QVERIFY(!m_monitor->isIdle());
        m_now = pressed + kThreshold;
        QVERIFY(m_monitor->isIdle());

        // Coming back makes it not idle at once.
        activate();
        QTRY_VERIFY_WITH_TIMEOUT(!m_monitor->isIdle(), 10000);
    }

    // A quick sign-in swaps the login dialog for the main window right after
    // the application became active with the dialog: the window check queued at
    // that activation runs once the dialog is closed and before the main window
    // is active, and the main window's activation changes no application state.
    void activeWhenFocusMovesToAnotherWindow()
    {
        // Left, as before a start's first window shows.
        activate();
        m_window->hide();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationInactive, 10000);
        QWidget next;
        next.resize(200, 100);
        QMetaObject::Connection swap;
        swap = connect(qApp, &QGuiApplication::focusWindowChanged, this, [&](QWindow* focus) {
            if (!focus || focus != m_window->windowHandle())
                return;
            disconnect(swap);
            next.show();
            next.activateWindow();
            m_window->close();
        });
        m_window->show();
        m_window->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(next.isActiveWindow(), 10000);
        QVERIFY(!swap);
        QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);

        // In use however long, as the main window is.
        m_now += 100LL * kThreshold;
        QTRY_VERIFY_WITH_TIMEOUT(!m_monitor->isIdle(), 10000);
    }

    void hotkeyWhileActiveChangesNothing()
    {
        activate();
        emit m_shortcuts->hotkeyPressed(PN::Core::Settings::StartTrackingHotkey);
        m_now += 2LL * kThreshold;
        QVERIFY(!m_monitor->isIdle());
    }
};

QTEST_MAIN(TestAppIdleMonitor)
#include "test_app_idle_monitor.moc"
