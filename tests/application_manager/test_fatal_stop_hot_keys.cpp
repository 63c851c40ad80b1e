// A fatal error silences the global hot keys of the composition root at once:
// after stopOnFatal they sit disabled on F1 to F5 and no key press reaches them.
#include "support/AppFixture.h"
#include "support/LogCapture.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/shortcuts/KeyTestSupport.h"
#include "ui/shortcuts/QxtGlobalShortcut.h"

#include <QApplication>

using namespace PN::Test;

class TestFatalStopHotKeys : public QObject
{
    Q_OBJECT

private slots:
    void fatalStopDisablesHotKeys()
    {
        CKeyRecordingWidget window;
        QVERIFY(showFocused(window));
        AppFixture app;
        app.start();
        const auto shortcuts = app.manager->shortcutManager();
        QSignalSpy pressed(shortcuts.get(), &CShortcutManager::hotkeyPressed);
        // The default start hot key works before.
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 10000);
        QCOMPARE(pressed.takeFirst().at(0).toInt(), int(PN::Core::Settings::StartTrackingHotkey));

        LogCapture log;
        app.manager->stopOnFatal();
        QCOMPARE(log.count(QStringLiteral("The application manager is stopping due to a fatal error")), 1);
        const auto ids = CShortcutManager::hotkeyIds();
        for (int n = 0; n < 5; ++n) {
            const auto shortcut = shortcuts->shortcut(ids.at(n));
            QVERIFY(shortcut);
            QCOMPARE(shortcut->shortcut(), QKeySequence(Qt::Key_F1 + n));
            QVERIFY(!shortcut->isEnabled());
        }
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
        QVERIFY(typeKeys(QStringLiteral("F1")));
        QVERIFY(typeKeys(QStringLiteral("F5")));
        QVERIFY(flushKeys(window));
        QCOMPARE(pressed.count(), 0);
        // Nothing holds F1 or F5: the focused window gets them.
        QCOMPARE(window.pressCount(Qt::Key_F1), 1);
        QCOMPARE(window.pressCount(Qt::Key_F5), 1);
    }
};

QTEST_MAIN(TestFatalStopHotKeys)
#include "test_fatal_stop_hot_keys.moc"
