// The shortcuts tab on the program's real services and the real shortcut
// manager, driven with xdotool on a display of its own: recording stores and
// registers at once, and the GUI root starts tracking on the new hot key
// through the real tracking manager; an existing hot key pressed while
// recording is reported instead of run, and a failed registration shows the
// key in red.
#include "PreferencesFixture.h"

#include "core/common/CAbstractSoftwareUpdater.h"
#include "core/database/CAbstractDatabaseManager.h"
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/projects/CAbstractManualTimeEntrySubmitter.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/projects/refresh/CAbstractProjectListUpdater.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CAbstractNetworkAccessManager.h"
#include "core/server/availability/CAbstractInternetDetector.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "tracking/timers/CAbstractTrackingTimer.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/windows/CGuiManager.h"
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

// The program's GUI root on the fixture's real services; it acts on the hot keys.
std::unique_ptr<CGuiManager> guiRoot(const CApplicationManager& m)
{
    auto gui = std::make_unique<CGuiManager>(CGuiManager::Deps(
        m.trackingManager(), m.trackingTimer(), m.user(), m.projectList(), m.projectListUpdater(),
        m.snapshotManager(), m.softwareUpdater(), m.workLog(), m.descriptionStorage(), m.cameraList(),
        m.shortcutManager(), m.inputMonitor(), m.availabilityChecker(), m.serverCommunicator(),
        m.manualTimeEntrySubmitter(), m.settingList(), m.errorHandler(), m.usageTracker(), m.uploadMonitor(),
        m.internetDetector(), m.databaseManager(), m.trackingRequirementsManager(), m.networkAccessManager(),
        m.activityManager()));
    gui->init();
    return gui;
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
        // The activity popup at a start would take the focus from the window under test.
        PreferencesFixture f({.prepare = [](CAbstractSettingList& s) {
            s.setting(ActivityDescriptionOnTrackingStart)->setValue(false);
        }});
        f.app.signIn();
        f.listProjects();
        // Built after the sign-in, the GUI root has no main window: a hot-key
        // start tracks the first project of the list.
        const auto gui = guiRoot(*f.app.manager);
        const int firstProject = f.app.manager->projectList()->items().first().id;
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

        // Pressed later, the new hot key starts tracking.
        QVERIFY(!f.trackingManager->isTracking());
        QVERIFY(typeKeys(QStringLiteral("ctrl+alt+k")));
        QTRY_VERIFY(pressed.count() >= 1);
        QCOMPARE(pressed.first().first().value<Id>(), StartTrackingHotkey);
        QTRY_VERIFY_WITH_TIMEOUT(f.trackingManager->isTracking(), 20000);
        QCOMPARE(f.trackingManager->projectId(), firstProject);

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
        QVERIFY(f.trackingManager->isTracking());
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

        // Out of recording the same keys stop tracking.
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+x")));
        QTRY_COMPARE(pressed.count(), 1);
        QCOMPARE(pressed.first().first().value<Id>(), StopTrackingHotkey);
        QTRY_VERIFY_WITH_TIMEOUT(!f.trackingManager->isTracking(), 20000);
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
