// The shortcuts tab on the program's real services and the real shortcut
// manager, driven with xdotool on a display of its own: recording stores and
// registers at once, an existing hot key pressed while recording is reported
// instead of run, and a failed registration shows the key in red.
#include "PreferencesFixture.h"

#include "ui/shortcuts/CShortcutManager.h"
#include "ui/widgets/CTipLabel.h"
#include "ui/widgets/CToolTip.h"
#include "ui/windows/preferences_window/CShortcutEdit.h"

#include <QLabel>
#include <QTabWidget>
#include <QProcess>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

// Modifiers down, the key pressed and released, modifiers up.
bool typeKeys(const QString& chord)
{
    QStringList modifiers = chord.split(QLatin1Char('+'));
    const QString key = modifiers.takeLast();
    QStringList args;
    if (!modifiers.isEmpty()) args << QStringLiteral("keydown") << modifiers.join(QLatin1Char('+'));
    args << QStringLiteral("key") << key;
    if (!modifiers.isEmpty()) args << QStringLiteral("keyup") << modifiers.join(QLatin1Char('+'));
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool clickOn(QWidget* widget)
{
    const QPoint p = widget->mapToGlobal(widget->rect().center());
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()),
                                                         QString::number(p.y()), QStringLiteral("click"),
                                                         QStringLiteral("1")}) == 0;
}

QString tipText()
{
    CTipLabel* tip = CToolTip::currentTip();
    return tip && tip->isVisible() ? tip->text() : QString();
}

bool isRed(CShortcutEdit* edit)
{
    return edit->c_shortcutView->styleSheet().endsWith(CShortcutEdit::kErrorRule);
}

QVariantList keys(std::initializer_list<int> codes)
{
    QVariantList list;
    for (int code : codes) list.append(code);
    return list;
}

} // namespace

class TestPreferencesShortcuts : public QObject
{
    Q_OBJECT

private slots:
    void recordStoreRegisterAndConflict()
    {
        PreferencesFixture f;
        f.app.signIn();
        f.showWindow();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get(), 10000));
        f.find<QTabWidget>("c_tabWidget")->setCurrentIndex(4);
        auto shortcuts = f.app.manager->shortcutManager();
        QSignalSpy pressed(shortcuts.get(), &CShortcutManager::hotkeyPressed);
        auto* start = f.find<CShortcutEdit>("c_startTrackingKey");
        QCOMPARE(start->c_shortcutView->text(), QStringLiteral("Ctrl+Meta+S"));

        QVERIFY(clickOn(start));
        QTRY_COMPARE(start->c_shortcutView->text(), QStringLiteral("Type shortcut"));
        QVERIFY(shortcuts->isTyping());

        QVERIFY(typeKeys(QStringLiteral("s")));
        QTRY_COMPARE(tipText(), QStringLiteral("A shortcut can only start with Ctrl, Alt, Shift or Meta"));
        QVERIFY(start->isRecording());

        QVERIFY(typeKeys(QStringLiteral("ctrl+alt+k")));
        QTRY_VERIFY(!start->isRecording());
        QCOMPARE(f.setting(StartTrackingHotkey)->value().toList(), keys({Qt::Key_Control, Qt::Key_Alt, Qt::Key_K}));
        QCOMPARE(f.iniValue(QStringLiteral("start-tracking-hotkey")).toList().size(), 3);
        QCOMPARE(start->c_shortcutView->text(), QStringLiteral("Ctrl+Alt+K"));
        QVERIFY(!shortcuts->isTyping());
        QVERIFY(!isRed(start));

        // Pressed later, the new hot key fires (the GUI manager starts tracking on it).
        QVERIFY(typeKeys(QStringLiteral("ctrl+alt+k")));
        QTRY_VERIFY(pressed.count() >= 1);
        QCOMPARE(pressed.first().first().value<Id>(), StartTrackingHotkey);

        // Escape keeps the old key.
        auto* projects = f.find<CShortcutEdit>("c_showProjectListKey");
        const QString before = projects->c_shortcutView->text();
        QVERIFY(clickOn(projects));
        QTRY_VERIFY(projects->isRecording());
        QVERIFY(typeKeys(QStringLiteral("Escape")));
        QTRY_VERIFY(!projects->isRecording());
        QCOMPARE(projects->c_shortcutView->text(), before);
        QVERIFY(!shortcuts->isTyping());

        // The stop hot key pressed while recording is a conflict, not a stop.
        f.trackingManager->requestStart(1, QString());
        pressed.clear();
        auto* activity = f.find<CShortcutEdit>("c_showActivityWindowKey");
        QVERIFY(clickOn(activity));
        QTRY_VERIFY(activity->isRecording());
        QSignalSpy taken(shortcuts.get(), &CShortcutManager::keySequenceIsAlreadyBeingUsed);
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+x")));
        QTRY_COMPARE(taken.count(), 1);
        QTRY_VERIFY(!activity->isRecording());
        QTRY_COMPARE(tipText(), QStringLiteral("The key sequence 'Meta+Ctrl+X' is already in use"));
        QVERIFY(!shortcuts->isTyping());
        QCOMPARE(pressed.count(), 0);
        QVERIFY(f.trackingManager->isTracking());
        QCOMPARE(f.setting(ShowActivityWindowHotkey)->value().toList().size(), 3);
    }

    void failedRegistrationShowsRed()
    {
        PreferencesFixture f;
        f.app.signIn();
        f.showWindow();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get(), 10000));
        f.find<QTabWidget>("c_tabWidget")->setCurrentIndex(4);
        auto shortcuts = f.app.manager->shortcutManager();
        auto* stop = f.find<CShortcutEdit>("c_stopTrackingKey");
        QVERIFY(!isRed(stop));
        emit shortcuts->shortcutRegistrationStateChanged(StopTrackingHotkey, false);
        QVERIFY(isRed(stop));
        QVERIFY(!isRed(f.find<CShortcutEdit>("c_startTrackingKey")));

        QVERIFY(clickOn(stop));
        QTRY_VERIFY(stop->isRecording());
        QVERIFY(!isRed(stop));
        QVERIFY(typeKeys(QStringLiteral("Escape")));
        QTRY_VERIFY(!stop->isRecording());
        QVERIFY(isRed(stop));

        // Reopening asks the manager again, which knows the key is registered.
        f.window->close();
        f.showWindow();
        QTRY_VERIFY(!isRed(stop));
    }
};

QTEST_MAIN(TestPreferencesShortcuts)
#include "test_preferences_shortcuts.moc"
