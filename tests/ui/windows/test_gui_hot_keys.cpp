// The hot keys as a person presses them: real X key presses (xdotool, Meta is
// the Super key) into a focused window of the program, read by the program's
// shortcut manager and acted on by the GUI root with the real tracking manager
// and window manager, signed in against the fake API server.
#include "RealServicesGui.h"
#include "core/common/DeveloperEnvironment.h"
#include "core/settings/SettingIds.h"
#include "support/QuietWindow.h"
#include "support/LogCapture.h"
#include "ui/windows/CAbstractWindow.h"
#include "ui/windows/CAbstractWindowManager.h"
#include "ui/windows/main_window/CMainWindowView.h"
#include "ui/windows/main_window/project_list/CProjectListPage.h"
#include "ui/windows/main_window/project_list/CProjectListView.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>
#include <utility>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

namespace {

const QString Start = QStringLiteral("ctrl+super+s");
const QString Stop = QStringLiteral("ctrl+super+x");
const QString ShowProjectList = QStringLiteral("ctrl+super+h");
const QString RejectSnapshot = QStringLiteral("ctrl+super+r");
// Developers' test mode only.
const QString SuspendResume = QStringLiteral("shift+ctrl+super+s");

// Presses the chords one after another in a single xdotool run, so they reach
// the X server within milliseconds (or pauseMs apart): the modifiers go down,
// the key is pressed and released, the modifiers go up (as a person types a chord).
bool press(const QStringList& chords, int pauseMs = 0)
{
    QStringList args;
    for (const QString& chord : chords) {
        if (pauseMs > 0 && !args.isEmpty())
            args << QStringLiteral("sleep") << QString::number(pauseMs / 1000.0);
        QStringList modifiers = chord.split(QLatin1Char('+'));
        const QString key = modifiers.takeLast();
        args << QStringLiteral("keydown") << modifiers.join(QLatin1Char('+')) << QStringLiteral("key") << key
             << QStringLiteral("keyup") << modifiers.join(QLatin1Char('+'));
    }
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

QWidget* widget(CAbstractWindow* window)
{
    return dynamic_cast<QWidget*>(window);
}

} // namespace

class TestGuiHotKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startAndStopAreDebounced();
    void startKeyTakesTheMainWindowsSelection();
    void showProjectListFollowsTheSignIn();
    void rejectKeyRejectsTheSnapshotUnderReview();
    void suspendKeySharesTheDebounce();

private:
    // Waits until n hot keys arrived in all.
    bool received(int n) { return QTest::qWaitFor([&] { return m_pressedAt.size() >= n; }, 20000); }
    // Waits until the debounce of the last hot key has ended. The GUI root
    // keeps it to itself (a 500 ms timer from the key's arrival), so this
    // waits for 600 ms since the last arrival, not a fixed time from now.
    bool debounceEnded()
    {
        return QTest::qWaitFor([&] { return m_pressedAt.isEmpty() || m_clock.elapsed() - m_pressedAt.last() >= 600; },
                               20000);
    }
    // Shows the about dialog, a window of the program, with the keyboard focus.
    bool focusAWindowOfTheProgram()
    {
        m_gui->windowManager()->showWindow(WindowType::About);
        QWidget* about = widget(m_gui->windowManager()->window(WindowType::About));
        if (!about)
            return false;
        about->activateWindow();
        return QTest::qWaitForWindowActive(about, 10000);
    }
    // Under load two presses may reach the program too far apart to show a
    // debounce; a round is then repeated, up to kRounds times, and the test
    // fails with the gaps it saw rather than passing unchecked.
    static constexpr int kRounds = 20;
    static QString tooFarApart(const QList<qint64>& gaps)
    {
        QStringList texts;
        for (const qint64 gap : gaps)
            texts.append(QString::number(gap));
        return QStringLiteral("In %1 rounds the presses never arrived within 450 ms of each other (ms apart: %2)")
            .arg(gaps.size())
            .arg(texts.join(QStringLiteral(", ")));
    }
    bool visible(WindowType type)
    {
        CAbstractWindow* window = m_gui->windowManager()->window(type);
        return window && widget(window)->isVisible();
    }

    std::unique_ptr<AppFixture> m_app;
    std::unique_ptr<RealServicesGuiManager> m_gui;
    QElapsedTimer m_clock;
    // When each hot key reached the program, before the GUI root acted on it.
    QList<qint64> m_pressedAt;
    PN::Api::ProjectId m_projectId = 0;
};

void TestGuiHotKeys::init()
{
    // The suspend hot key exists in the developers' test mode only.
    if (QByteArray(QTest::currentTestFunction()) == "suspendKeySharesTheDebounce") {
        qputenv("PN_TEENAGE_MUTANT_NINJA_TRACKER", "1");
        Util::readDeveloperEnvironment();
    }
    m_app = std::make_unique<AppFixture>();
    m_projectId = m_app->backend->addProject(QStringLiteral("Voyager"), m_app->userId);
    m_app->start();
    m_app->signIn();
    const auto projects = m_app->manager->projectList();
    m_app->manager->projectListUpdater()->forceUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(projects->count() >= 1, 20000);
    // Windows that would open at a start or stop are not what these tests look at.
    const auto settings = m_app->manager->settingList();
    settings->setting(Settings::ActivityDescriptionOnTrackingStart)->setValue(false);
    settings->setting(Settings::ActivityDescriptionOnTrackingEnd)->setValue(false);

    m_clock.start();
    m_pressedAt.clear();
    // Connected before the GUI root, so it runs first.
    connect(m_app->manager->shortcutManager().get(), &CShortcutManager::hotkeyPressed, this,
            [this] { m_pressedAt.append(m_clock.elapsed()); });
    // Signed in before the GUI root exists: no main window, the start takes the listed project.
    m_gui = std::make_unique<RealServicesGuiManager>(realGuiDeps(*m_app), std::make_shared<UnshownTrayIcon>());
    m_gui->init();
    QVERIFY(focusAWindowOfTheProgram());
}

void TestGuiHotKeys::cleanup()
{
    m_gui.reset();
    m_app.reset();
    qunsetenv("PN_TEENAGE_MUTANT_NINJA_TRACKER");
    Util::readDeveloperEnvironment();
}

void TestGuiHotKeys::startAndStopAreDebounced()
{
    const auto tracking = m_app->manager->trackingManager();
    QSignalSpy started(tracking.get(), &CAbstractTrackingManager::trackingStarted);
    QSignalSpy stopped(tracking.get(), &CAbstractTrackingManager::trackingStopped);

    // Start twice within 500 ms: one start.
    QVERIFY(press({Start, Start}));
    QVERIFY(received(2));
    QCOMPARE(started.count(), 1);
    QVERIFY(tracking->isTracking());
    QCOMPARE(tracking->projectId(), m_projectId);

    // Stop right after the start passes while tracking; a start right after
    // the stop is swallowed. Under load the presses may come too far apart to
    // tell: then the round is repeated.
    bool told = false;
    QList<qint64> gaps;
    for (int round = 0; round < kRounds && !told; ++round) {
        QVERIFY(debounceEnded());
        if (!tracking->isTracking()) {
            QVERIFY(press({Start}));
            QTRY_VERIFY_WITH_TIMEOUT(tracking->isTracking(), 20000);
        }
        const int before = int(m_pressedAt.size());
        const int starts = int(started.count());
        const int stops = int(stopped.count());
        QVERIFY(press({Stop, Start}));
        QVERIFY(received(before + 2));
        QCOMPARE(stopped.count(), stops + 1);
        gaps.append(m_pressedAt.at(before + 1) - m_pressedAt.at(before));
        if (gaps.last() >= 450)
            continue;
        QCOMPARE(started.count(), starts);
        QVERIFY(!tracking->isTracking());
        told = true;
    }
    QVERIFY2(told, qPrintable(tooFarApart(gaps)));

    // After the pause the start hot key works again.
    QVERIFY(debounceEnded());
    QVERIFY(press({Start}));
    QTRY_VERIFY_WITH_TIMEOUT(tracking->isTracking(), 20000);
    QCOMPARE(tracking->projectId(), m_projectId);
}

void TestGuiHotKeys::startKeyTakesTheMainWindowsSelection()
{
    // A second project, listed after the first: the start must take the selection.
    const PN::Api::ProjectId selected = m_app->backend->addProject(QStringLiteral("Pioneer"), m_app->userId);
    const auto projects = m_app->manager->projectList();
    m_app->manager->projectListUpdater()->forceUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(projects->count() >= 2, 20000);
    QVERIFY(projects->items().first().id != selected);

    m_gui->windowManager()->showWindow(WindowType::MainWindow);
    auto* main = dynamic_cast<CMainWindowView*>(m_gui->windowManager()->window(WindowType::MainWindow));
    QVERIFY(main);
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main, 10000));
    CProjectListPage* page = main->projectListPage();

    const auto tracking = m_app->manager->trackingManager();
    QSignalSpy started(tracking.get(), &CAbstractTrackingManager::trackingStarted);
    // Runs after the GUI root: the project is selected once the first press was handled.
    bool selectOnPress = false;
    connect(m_app->manager->shortcutManager().get(), &CShortcutManager::hotkeyPressed, this, [&] {
        if (std::exchange(selectOnPress, false))
            page->selectProject(selected, true);
    });

    // Nothing selected: the press starts nothing and still blocks the start key
    // for 500 ms, so a press 200 ms later finds the selection and starts nothing
    // either. Under load the presses may come too far apart to tell: then the
    // round is repeated.
    bool told = false;
    QList<qint64> gaps;
    for (int round = 0; round < kRounds && !told; ++round) {
        QVERIFY(debounceEnded());
        if (tracking->isTracking()) {
            tracking->requestStop();
            QTRY_VERIFY_WITH_TIMEOUT(!tracking->isTracking(), 20000);
        }
        page->view()->clearSelection();
        QCOMPARE(page->selectedProjectId(), 0);
        selectOnPress = true;
        const int before = int(m_pressedAt.size());
        const int starts = int(started.count());
        QVERIFY(press({Start, Start}, 200));
        QVERIFY(received(before + 2));
        QCOMPARE(page->selectedProjectId(), selected);
        gaps.append(m_pressedAt.at(before + 1) - m_pressedAt.at(before));
        if (gaps.last() >= 450)
            continue;
        QCOMPARE(started.count(), starts);
        QVERIFY(!tracking->isTracking());
        told = true;
    }
    QVERIFY2(told, qPrintable(tooFarApart(gaps)));

    // A project selected: two presses 200 ms apart start it once.
    QVERIFY(debounceEnded());
    const int before = int(m_pressedAt.size());
    const int starts = int(started.count());
    QVERIFY(press({Start, Start}, 200));
    QVERIFY(received(before + 2));
    QCOMPARE(started.count(), starts + 1);
    QVERIFY(tracking->isTracking());
    QCOMPARE(tracking->projectId(), selected);
}

void TestGuiHotKeys::showProjectListFollowsTheSignIn()
{
    // Signed in: the main window.
    QVERIFY(!visible(WindowType::MainWindow));
    QVERIFY(press({ShowProjectList}));
    QTRY_VERIFY_WITH_TIMEOUT(visible(WindowType::MainWindow), 20000);
    QVERIFY(!visible(WindowType::Login));

    // Signed out: the login window, also when the main window was hidden first.
    m_app->signOut();
    m_gui->windowManager()->hideWindow(WindowType::Login);
    m_gui->windowManager()->hideWindow(WindowType::MainWindow);
    QTRY_VERIFY(!visible(WindowType::Login) && !visible(WindowType::MainWindow));
    QVERIFY(focusAWindowOfTheProgram());
    const int before = int(m_pressedAt.size());
    QVERIFY(press({ShowProjectList}));
    QVERIFY(received(before + 1));
    QTRY_VERIFY_WITH_TIMEOUT(visible(WindowType::Login), 20000);
    QVERIFY(!visible(WindowType::MainWindow));
}

void TestGuiHotKeys::rejectKeyRejectsTheSnapshotUnderReview()
{
    const auto settings = m_app->manager->settingList();
    settings->setting(Settings::TakeScreenshots)->setValue(true);
    settings->setting(Settings::TakeCamerashots)->setValue(false);
    settings->setting(Settings::ReviewImagesBeforeUpload)->setValue(true);
    // Long enough that the countdown never approves it first, even under load.
    settings->setting(Settings::ImageReviewingTime)->setValue(30);
    const auto snapshots = m_app->manager->snapshotManager();
    int offered = 0;
    connect(snapshots.get(), &CAbstractSnapshotManager::userApprovalRequested, this,
            [&offered](CAbstractSnapshotManager::SSnapshotInfo& info) { offered = info.id; });
    QSignalSpy approved(snapshots.get(), &CAbstractSnapshotManager::screenshotsApproved);
    LogCapture log;

    // A real snapshot of the screen; the GUI root shows it for review, without
    // taking the focus from the window that has it.
    snapshots->takeSnapshot(m_projectId, 5, 0);
    QTRY_VERIFY_WITH_TIMEOUT(offered > 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(visible(WindowType::SnapshotReview), 20000);
    QVERIFY(widget(m_gui->windowManager()->window(WindowType::About))->isActiveWindow());

    QVERIFY(press({RejectSnapshot}));
    QTRY_VERIFY_WITH_TIMEOUT(!visible(WindowType::SnapshotReview), 20000);
    QCOMPARE(log.count(QStringLiteral("Snapshot %1 rejected by the user").arg(offered)), 1);
    QCOMPARE(log.count(QStringLiteral("Snapshot %1 approved by the user").arg(offered)), 0);
    // The rejected snapshot is gone: a later approval of it uploads nothing.
    snapshots->setUserApproval(offered, true);
    // Nothing may come: a short window in which an upload fails at once.
    QVERIFY(PN::Test::staysQuiet(approved, 300));
    QCOMPARE(approved.count(), 0);
}

void TestGuiHotKeys::suspendKeySharesTheDebounce()
{
    const auto tracking = m_app->manager->trackingManager();
    QSignalSpy started(tracking.get(), &CAbstractTrackingManager::trackingStarted);
    // Suspending sets the flag the start key waits for: a start right after
    // it is swallowed, and so is a resume. Repeated when load spreads them.
    bool told = false;
    QList<qint64> gaps;
    for (int round = 0; round < kRounds && !told; ++round) {
        QVERIFY(debounceEnded());
        if (!tracking->isTracking()) {
            if (tracking->isSuspended())
                tracking->resume();
            else
                tracking->requestStart(m_projectId, QString(), false);
        }
        QVERIFY(tracking->isTracking());
        const int before = int(m_pressedAt.size());
        const int starts = int(started.count());
        QVERIFY(press({SuspendResume, Start, SuspendResume}));
        QVERIFY(received(before + 3));
        gaps.append(m_pressedAt.at(before + 2) - m_pressedAt.at(before));
        if (gaps.last() >= 450)
            continue;
        QVERIFY(tracking->isSuspended());
        QVERIFY(!tracking->isTracking());
        QCOMPARE(started.count(), starts);
        told = true;
    }
    QVERIFY2(told, qPrintable(tooFarApart(gaps)));

    // After the pause the key resumes.
    QVERIFY(debounceEnded());
    QVERIFY(press({SuspendResume}));
    QTRY_VERIFY_WITH_TIMEOUT(tracking->isTracking(), 20000);
    QVERIFY(!tracking->isSuspended());
}

QTEST_MAIN(TestGuiHotKeys)
#include "test_gui_hot_keys.moc"
