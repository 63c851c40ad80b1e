// The tray window through its real widgets, built from the program's real
// services (the composition root against the fake API server) and the Linux
// tray icon.
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/server/availability/CAbstractInternetDetector.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CTrackingRequirementsManager.h"
#include "support/AppFixture.h"
#include "support/OfflineSignIn.h"
#include "support/RecordingUsageTracker.h"
#include "support/XdgOpenStub.h"
#include "ui/tray/CSystemTrayIcon_Linux.h"
#include "ui/widgets/CFeedbackButton.h"
#include "ui/windows/system_tray_window/CProjectListItem.h"
#include "ui/windows/system_tray_window/CSystemTrayProjectList.h"
#include "ui/windows/system_tray_window/CSystemTrayTrackingArea.h"
#include "ui/windows/system_tray_window/CSystemTrayWindow.h"
#include "ui/windows/system_tray_window/CSystemTrayWindowHeader.h"
#include "ui/windows/system_tray_window/CSystemTrayWindowSignInPanel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMovie>
#include <QPushButton>
#include <QSvgWidget>
#include <QTime>

using namespace PN::Test;
using PN::Ui::Config::Id;

namespace {

// The window over one set of the program's services.
struct STray
{
    STray(int projects = 0, bool signIn = true)
    {
        for (int i = 0; i < projects; ++i)
            app.backend->addProject(QStringLiteral("Project %1").arg(i + 1), app.userId);
        app.start();
        tracking = app.manager->trackingManager();
        const std::shared_ptr<CAbstractSettingList> settings(app.manager, app.settings);
        requirements = std::make_shared<CTrackingRequirementsManager>(
            CTrackingRequirementsManager::Deps(app.manager->projectList(), tracking, settings));
        trayIcon = std::make_shared<CSystemTrayIcon_Linux>(CSystemTrayIcon_Linux::Deps(
            tracking, app.manager->user(), app.manager->availabilityChecker(), app.manager->projectList(),
            app.manager->workLog(), app.manager->shortcutManager(), settings, requirements));
        if (signIn) {
            app.signIn();
            auto list = app.manager->projectList();
            list->update();
            QTRY_VERIFY_WITH_TIMEOUT(list->isProjectListReceived() && !list->isGetProjectListInProgress(), 20000);
        }
        window = std::make_unique<CSystemTrayWindow>(CSystemTrayWindow::Deps(
            trayIcon, app.manager->user(), app.manager->projectList(), tracking, app.manager->workLog(),
            app.manager->internetDetector(), app.manager->availabilityChecker(), app.manager->uploadMonitor(),
            usage, app.manager->activityManager()));
    }

    void show()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), 10000));
    }
    CSystemTrayWindowHeader* header() const { return window->findChild<CSystemTrayWindowHeader*>(); }
    QWidget* signInPanel() const { return window->findChild<CSystemTrayWindowSignInPanel*>(); }
    CSystemTrayProjectList* projectList() const { return window->findChild<CSystemTrayProjectList*>(); }
    CSystemTrayTrackingArea* trackingArea() const { return window->findChild<CSystemTrayTrackingArea*>(); }
    QList<CProjectListItem*> rows() const { return window->findChildren<CProjectListItem*>(); }
    QList<CProjectListItem*> visibleRows() const
    {
        QList<CProjectListItem*> visible;
        for (CProjectListItem* row : rows())
            if (row->isVisibleTo(window.get()))
                visible.append(row);
        return visible;
    }
    QLabel* label(const char* name) const { return window->findChild<QLabel*>(QLatin1StringView(name)); }
    QLabel* statusText() const
    {
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->styleSheet().contains(QStringLiteral("#adadad")))
                return l;
        return nullptr;
    }
    QSvgWidget* statusIcon() const { return statusText()->parentWidget()->findChild<QSvgWidget*>(); }
    QString rowName(CProjectListItem* row) const { return row->findChildren<QLabel*>().at(0)->text(); }
    QString rowTime(CProjectListItem* row) const { return row->findChildren<QLabel*>().at(2)->text(); }
    CFeedbackButton* rowButton(CProjectListItem* row) const
    {
        return row->findChild<CFeedbackButton*>(QStringLiteral("c_toggleTrackingButton"));
    }
    QAction* action(Id id) const { return header()->menuAction(id); }
    void goOffline() { app.manager->internetDetector()->setConnected(false); }
    PN::Api::ProjectId projectId(int index) const { return app.manager->projectList()->items().at(index).id; }
    void startTracking(PN::Api::ProjectId id)
    {
        tracking->startTrackingWithLastActivity(id);
        QVERIFY(tracking->isTracking());
    }

    AppFixture app;
    std::shared_ptr<CAbstractTrackingManager> tracking;
    std::shared_ptr<CTrackingRequirementsManager> requirements;
    std::shared_ptr<CSystemTrayIcon_Linux> trayIcon;
    std::shared_ptr<RecordingUsageTracker> usage = std::make_shared<RecordingUsageTracker>();
    std::unique_ptr<CSystemTrayWindow> window;
};

// Records each command with whether the window was still open at that moment.
void recordCommands(CSystemTrayWindow* window)
{
    auto* list = new QStringList;
    QObject::connect(window, &CSystemTrayWindow::menuItemClicked, window, [window, list](Id id) {
        list->append(QStringLiteral("%1 %2").arg(int(id)).arg(window->QWidget::isVisible() ? QStringLiteral("open") : QStringLiteral("closed")));
    });
    QObject::connect(window, &QObject::destroyed, [list] { delete list; });
    window->setProperty("pn_commands", QVariant::fromValue(static_cast<void*>(list)));
}
QStringList commands(CSystemTrayWindow* window)
{
    return *static_cast<QStringList*>(window->property("pn_commands").value<void*>());
}

} // namespace

class TestSystemTrayWindow : public QObject
{
    Q_OBJECT

private slots:
    void signedOutShowsTheSignInPanel();
    void signedInMenuStates();
    void offlineLook();
    void rowsAndPlaceholders_data();
    void rowsAndPlaceholders();
    void loaderWhileTheListIsFetched();
    void trackingShowsOnlyTheTrackedRow();
    void rowButtonsStartAndStop();
    void offlineProjectRow();
    void startTimeWrittenOncePerRun();
    void descriptionAndSwitchLink();
    void commandsCloseTheWindowFirst();
};

void TestSystemTrayWindow::signedOutShowsTheSignInPanel()
{
    STray tray(0, false);
    tray.show();
    QVERIFY(tray.signInPanel()->isVisible());
    auto* signIn = tray.window->findChild<QPushButton*>(QStringLiteral("c_signInButton"));
    auto* quit = tray.window->findChild<QPushButton*>(QStringLiteral("c_quitButton"));
    QCOMPARE(signIn->text(), QStringLiteral("Sign In"));
    QCOMPARE(quit->text(), QStringLiteral("Quit"));
    QVERIFY(signIn->isVisible() && quit->isVisible());
    QVERIFY(!tray.projectList()->isVisible());
    QVERIFY(!tray.statusText()->isVisible());
    QVERIFY(tray.statusText()->text().isEmpty());
    QVERIFY(!tray.statusIcon()->isVisible());
    // The caption needs a signed-in user, the badge an unreachable server.
    QVERIFY(!tray.label("c_offlineModeIndicator")->isVisible());
    QVERIFY(!tray.action(Id::AccountSettings)->isVisible());
    QVERIFY(!tray.action(Id::SignOut)->isVisible());
    for (Id id : {Id::Preferences, Id::TakeTour, Id::GetSupport, Id::ForceSync, Id::CheckForUpdates, Id::About, Id::Quit})
        QVERIFY2(tray.action(id)->isVisible() && tray.action(id)->isEnabled(), qPrintable(QString::number(int(id))));
    QCOMPARE(tray.action(Id::About)->text(), QStringLiteral("About Pendulo"));
    QCOMPARE(tray.action(Id::Quit)->text(), QStringLiteral("Quit Pendulo"));

    QSignalSpy signInClicked(tray.window.get(), &CSystemTrayWindow::signInButtonClicked);
    QSignalSpy quitClicked(tray.window.get(), &CSystemTrayWindow::quitButtonClicked);
    QTest::mouseClick(signIn, Qt::LeftButton);
    QTest::mouseClick(quit, Qt::LeftButton);
    QCOMPARE(signInClicked.count(), 1);
    QCOMPARE(quitClicked.count(), 1);
    QCOMPARE(tray.usage->events,
             (QStringList{QStringLiteral("Button/System Tray Sign In"), QStringLiteral("Button/System Tray Quit")}));

    // Signed out, the desktop button asks for the sign-in.
    recordCommands(tray.window.get());
    auto* desktop = tray.header()->findChildren<CFeedbackButton*>().at(1);
    QCOMPARE(desktop->accessibleName(), QStringLiteral("Open Desktop App"));
    QTest::mouseClick(desktop, Qt::LeftButton);
    QCOMPARE(commands(tray.window.get()), QStringList{QStringLiteral("17 closed")});

    // Signing in swaps the panel for the projects without reopening.
    tray.show();
    tray.app.signIn();
    QTRY_VERIFY(tray.projectList()->isVisible());
    QVERIFY(!tray.signInPanel()->isVisible());
    QTest::mouseClick(desktop, Qt::LeftButton);
    QCOMPARE(commands(tray.window.get()).last(), QStringLiteral("10 closed"));
}

void TestSystemTrayWindow::signedInMenuStates()
{
    STray tray(2);
    tray.show();
    QVERIFY(!tray.signInPanel()->isVisible());
    QCOMPARE(tray.statusText()->text(), QStringLiteral("Tracked data synced"));
    QCOMPARE(tray.statusIcon()->size(), QSize(7, 8));
    // An image that waits for its upload, or failed it, is not synced.
    const auto uploads = tray.app.manager->uploadMonitor();
    uploads->setPendingUploadCount(1);
    QCOMPARE(tray.statusText()->text(), QStringLiteral("Syncing tracked data..."));
    QCOMPARE(tray.statusIcon()->size(), QSize(11, 11));
    uploads->setPendingUploadCount(0);
    QCOMPARE(tray.statusText()->text(), QStringLiteral("Tracked data synced"));
    for (Id id : {Id::AccountSettings, Id::SignOut})
        QVERIFY(tray.action(id)->isVisible());
    for (Id id : {Id::ForceSync, Id::CheckForUpdates})
        QVERIFY(tray.action(id)->isEnabled());
    auto* caption = tray.header()->findChildren<QLabel*>().at(0);
    QCOMPARE(caption->text(), QStringLiteral("Recently Tracked"));
    QVERIFY(caption->isVisible());

    // The web button opens the web app's projects in the browser and keeps the window.
    XdgOpenStub browser;
    auto* web = tray.header()->findChildren<CFeedbackButton*>().at(0);
    QCOMPARE(web->accessibleName(), QStringLiteral("Open Web App"));
    QTest::mouseClick(web, Qt::LeftButton);
    QTRY_COMPARE(browser.openedUrls(), QStringList{PN::Ui::Config::webAppUrl() + QStringLiteral("/app/projects")});

    // While tracking, signing out is not offered.
    tray.startTracking(tray.projectId(0));
    QVERIFY(!tray.action(Id::SignOut)->isVisible());
    QCOMPARE(caption->text(), QStringLiteral("Tracking Right Now"));
    tray.tracking->requestStop();
    QVERIFY(tray.action(Id::SignOut)->isVisible());
    QCOMPARE(caption->text(), QStringLiteral("Recently Tracked"));

    // Signed in offline with the server reachable: no sync and no update check.
    tray.app.signOut();
    QVERIFY(!tray.action(Id::AccountSettings)->isVisible());
    auto user = tray.app.manager->user();
    QVERIFY(PN::Test::signInOffline(*user, tray.app.email, tray.app.password));
    QVERIFY(user->isOffline());
    QVERIFY(tray.app.manager->availabilityChecker()->isAvailable());
    QVERIFY(tray.action(Id::AccountSettings)->isVisible());
    for (Id id : {Id::ForceSync, Id::CheckForUpdates})
        QVERIFY(!tray.action(id)->isEnabled());
}

void TestSystemTrayWindow::offlineLook()
{
    STray tray(1);
    tray.show();
    auto* badge = tray.label("c_offlineModeIndicator");
    QVERIFY(!badge->isVisible());
    tray.goOffline();
    QTRY_VERIFY(!tray.app.manager->availabilityChecker()->isAvailable());
    QVERIFY(tray.header()->styleSheet().contains(QStringLiteral("#f6c584")));
    QVERIFY(badge->isVisible());
    QCOMPARE(badge->text(), QStringLiteral("OFFLINE MODE"));
    QVERIFY(badge->toolTip().startsWith(QStringLiteral("You are currently offline.")));
    QVERIFY(!tray.header()->findChildren<QLabel*>().at(0)->isVisible());
    QCOMPARE(tray.statusText()->text(), QStringLiteral("No Internet connection"));
    QCOMPARE(tray.statusIcon()->size(), QSize(15, 12));
    for (Id id : {Id::ForceSync, Id::CheckForUpdates})
        QVERIFY(!tray.action(id)->isEnabled());
    // The offline text wins over an upload in progress.
    tray.app.manager->uploadMonitor()->addUpload(tray.app.manager->projectList()->items().at(0).id);
    QCOMPARE(tray.statusText()->text(), QStringLiteral("No Internet connection"));
}

void TestSystemTrayWindow::rowsAndPlaceholders_data()
{
    QTest::addColumn<int>("projects");
    QTest::addColumn<int>("rows");
    QTest::newRow("six projects, four rows") << 6 << 4;
    QTest::newRow("two projects, two rows") << 2 << 2;
    QTest::newRow("none") << 0 << 0;
}

void TestSystemTrayWindow::rowsAndPlaceholders()
{
    QFETCH(int, projects);
    QFETCH(int, rows);
    STray tray(projects);
    auto list = tray.app.manager->projectList();
    // The most recently worked project comes first, with its time.
    PN::Api::ProjectId worked = 0;
    if (projects > 0) {
        worked = list->items().last().id;
        tray.app.manager->workLog()->insertItem(worked, 125);
    }
    tray.show();
    QCOMPARE(tray.rows().size(), rows);
    QCOMPARE(tray.visibleRows().size(), rows);
    QCOMPARE(tray.label("c_noProjectsLabel")->isVisible(), projects == 0);
    QCOMPARE(tray.label("c_noProjectsLabel")->text(), QStringLiteral("(no projects)"));
    if (projects == 0)
        return;
    CProjectListItem* first = tray.visibleRows().first();
    QCOMPARE(first->projectId(), worked);
    QVERIFY(tray.rowTime(first) != QStringLiteral("No tracked time"));
    QCOMPARE(tray.rowTime(tray.visibleRows().last()), QStringLiteral("No tracked time"));
    for (CProjectListItem* row : tray.visibleRows())
        QCOMPARE(tray.rowButton(row)->text(), QStringLiteral("Start"));
}

void TestSystemTrayWindow::loaderWhileTheListIsFetched()
{
    STray tray(1);
    tray.show();
    auto* loader = tray.projectList()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).at(0);
    QCOMPARE(loader->accessibleName(), QStringLiteral("Loader animation"));
    QVERIFY(!loader->isVisible());
    QVERIFY(loader->movie());
    // Signed in again while the server is slow to list the projects.
    tray.app.signOut();
    SScriptedReply slow;
    slow.delayMs = 3000;
    tray.app.server.setReply("GET", QStringLiteral("/projects"), slow);
    tray.app.signIn();
    auto list = tray.app.manager->projectList();
    list->update();
    QTRY_VERIFY(list->isGetProjectListInProgress());
    QVERIFY(list->isEmpty());
    QTRY_VERIFY(loader->isVisible());
    QVERIFY(tray.label("c_noProjectsLabel")->isHidden());
    QCOMPARE(loader->movie()->state(), QMovie::Running);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isGetProjectListInProgress(), 20000);
    QTRY_VERIFY(!loader->isVisible());
    QCOMPARE(loader->movie()->state(), QMovie::NotRunning);
    QCOMPARE(tray.visibleRows().size(), 1);
}

void TestSystemTrayWindow::trackingShowsOnlyTheTrackedRow()
{
    STray tray(6);
    tray.show();
    QCOMPARE(tray.visibleRows().size(), 4);
    QVERIFY(tray.trackingArea()->isHidden());
    const PN::Api::ProjectId tracked = tray.visibleRows().at(1)->projectId();
    // A second short of a minute: the first tick shows in the row.
    tray.app.manager->workLog()->insertItem(tracked, 59);

    tray.startTracking(tracked);
    QCOMPARE(tray.visibleRows().size(), 1);
    CProjectListItem* row = tray.visibleRows().first();
    QCOMPARE(row->projectId(), tracked);
    QCOMPARE(tray.rowButton(row)->text(), QStringLiteral("Stop"));
    QVERIFY(tray.rowButton(row)->styleSheet().contains(QStringLiteral("#ad3030")));
    QVERIFY(!row->findChildren<QLabel*>().at(1)->isVisibleTo(row));  // the clock
    QVERIFY(tray.trackingArea()->isVisible());
    // Its time and the clock follow the running session.
    const QString before = tray.rowTime(row);
    QCOMPARE(tray.label("c_durationLabel")->text(), QStringLiteral("0:00"));
    QTRY_VERIFY_WITH_TIMEOUT(tray.rowTime(row) != before, 10000);
    QVERIFY(tray.label("c_durationLabel")->text() != QStringLiteral("0:00"));

    // Stopped, the four rows come back without the tracking area.
    tray.tracking->requestStop();
    QCOMPARE(tray.visibleRows().size(), 4);
    QVERIFY(tray.trackingArea()->isHidden());
    QCOMPARE(tray.rowButton(tray.visibleRows().first())->text(), QStringLiteral("Start"));
}

void TestSystemTrayWindow::rowButtonsStartAndStop()
{
    STray tray(2);
    tray.show();
    CProjectListItem* row = tray.visibleRows().first();
    const PN::Api::ProjectId id = row->projectId();
    // Many refreshes set the button up again; a press still gives one signal.
    for (int i = 0; i < 5; ++i)
        tray.window->init();
    QSignalSpy toggled(row, &CProjectListItem::trackingToggled);
    QTest::mouseClick(tray.rowButton(row), Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QVERIFY(tray.tracking->isTracking());
    QCOMPARE(tray.tracking->projectId(), id);
    QCOMPARE(tray.usage->events.last(), QStringLiteral("Button/Tray Window Start Tracking"));
    QVERIFY(!tray.window->QWidget::isVisible());

    // Stopping with a description to keep leaves the window open.
    tray.tracking->updateActivityDescription(QStringLiteral("Writing"));
    QCOMPARE(tray.tracking->lastActivityDescription(), QStringLiteral("Writing"));
    tray.show();
    QTest::mouseClick(tray.rowButton(row), Qt::LeftButton);
    QVERIFY(!tray.tracking->isTracking());
    QCOMPARE(tray.usage->events.last(), QStringLiteral("Button/Tray Window Stop Tracking"));
    QVERIFY(tray.window->QWidget::isVisible());

    // A project without one: the description popup follows the stop, so the window closes.
    CProjectListItem* other = nullptr;
    for (CProjectListItem* r : tray.visibleRows())
        if (r->projectId() != id)
            other = r;
    const PN::Api::ProjectId otherId = other->projectId();
    QTest::mouseClick(tray.rowButton(other), Qt::LeftButton);
    QCOMPARE(tray.tracking->projectId(), otherId);
    tray.show();
    QTest::mouseClick(tray.rowButton(tray.visibleRows().first()), Qt::LeftButton);
    QVERIFY(!tray.tracking->isTracking());
    QVERIFY(!tray.window->QWidget::isVisible());
}

void TestSystemTrayWindow::offlineProjectRow()
{
    STray tray(1);
    tray.show();
    auto offlineRow = [&tray]() -> CProjectListItem* {
        for (CProjectListItem* row : tray.visibleRows())
            if (row->projectId() == -1)
                return row;
        return nullptr;
    };
    QVERIFY(!offlineRow());
    // Offline, the local project leads the list, in italics with its hint.
    tray.goOffline();
    QTRY_VERIFY(offlineRow());
    QCOMPARE(tray.visibleRows().first(), offlineRow());
    QVERIFY(offlineRow()->findChildren<QLabel*>().at(0)->styleSheet().contains(QStringLiteral("italic")));
    QCOMPARE(tray.rowTime(offlineRow()), QStringLiteral("No tracked time"));
    QCOMPARE(tray.rowButton(offlineRow())->text(), QStringLiteral("Start"));
    QVERIFY(offlineRow()->findChild<QSvgWidget*>(QString(), Qt::FindDirectChildrenOnly));

    // Time tracked offline: back online, the row offers to sync it.
    tray.startTracking(-1);
    QSignalSpy tick(tray.tracking.get(), &CAbstractTrackingManager::secondsElapsedSinceSessionStartChanged);
    QTRY_VERIFY_WITH_TIMEOUT(tick.count() >= 2, 10000);
    tray.tracking->requestStop();
    QVERIFY(tray.app.manager->activityManager()->hasOfflineActivities());
    tray.app.manager->internetDetector()->setConnected(true);
    QTRY_VERIFY_WITH_TIMEOUT(tray.app.manager->availabilityChecker()->isAvailable(), 20000);
    QTRY_VERIFY(offlineRow() && tray.rowButton(offlineRow())->text() == QStringLiteral("Sync"));
    const qint64 unsynced = tray.app.manager->activityManager()->offlineUnsyncedDuration();
    QCOMPARE(tray.rowTime(offlineRow()).startsWith(QStringLiteral("Total: ")), unsynced != 0);
    CFeedbackButton* sync = tray.rowButton(offlineRow());
    QVERIFY(sync->styleSheet().contains(QStringLiteral("#eb9a43")));
    QSignalSpy syncRequested(tray.window.get(), &CSystemTrayWindow::offlineProjectSyncRequested);
    QTest::mouseClick(sync, Qt::LeftButton);
    QCOMPARE(syncRequested.count(), 1);
    QVERIFY(!tray.tracking->isTracking());
}

void TestSystemTrayWindow::startTimeWrittenOncePerRun()
{
    STray tray(1);
    auto* startTime = tray.label("c_startTimeLabel");
    tray.show();
    auto startedNow = [] {
        return QStringLiteral("Started at ") + QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    };
    const QString before = startedNow();
    tray.startTracking(tray.projectId(0));
    QVERIFY2(startTime->text() == before || startTime->text() == startedNow(), qPrintable(startTime->text()));
    // Later refreshes and ticks of the same run leave it alone.
    startTime->setText(QStringLiteral("written once"));
    tray.window->init();
    QSignalSpy tick(tray.tracking.get(), &CAbstractTrackingManager::secondsElapsedSinceSessionStartChanged);
    QVERIFY(tick.wait(5000));
    tray.window->init();
    QCOMPARE(startTime->text(), QStringLiteral("written once"));

    // A new run writes it anew.
    tray.tracking->requestStop();
    QVERIFY(startTime->text().isEmpty());
    tray.startTracking(tray.projectId(0));
    QVERIFY(startTime->text().startsWith(QStringLiteral("Started at ")));
}

void TestSystemTrayWindow::descriptionAndSwitchLink()
{
    STray tray(1);
    tray.startTracking(tray.projectId(0));
    tray.show();
    auto* description = tray.label("c_activityDescription");
    QCOMPARE(description->text(), QStringLiteral("Unnamed activity"));
    QCOMPARE(description->property("empty").toBool(), true);
    QCOMPARE(description->width(), 275);
    tray.tracking->updateActivityDescription(QStringLiteral("Reviewing the quarterly figures with the whole team "
                                                            "before the board meeting on Thursday afternoon"));
    QTRY_COMPARE(description->property("empty").toBool(), false);
    QVERIFY(description->text().endsWith(QChar(0x2026)));
    QVERIFY(description->fontMetrics().horizontalAdvance(description->text()) <= 275);

    auto* link = tray.window->findChild<QPushButton*>(QStringLiteral("c_switchActivityLabel"));
    QVERIFY(link->isVisible());
    recordCommands(tray.window.get());
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(commands(tray.window.get()), QStringList{QStringLiteral("11 closed")});

    // Without the server the link goes; the clock is marked offline at its next change.
    tray.show();
    tray.goOffline();
    QTRY_VERIFY(!link->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(tray.label("c_durationLabel")->property("offline").toBool(), true, 10000);
}

void TestSystemTrayWindow::commandsCloseTheWindowFirst()
{
    STray tray(1);
    tray.show();
    recordCommands(tray.window.get());
    for (Id id : {Id::Preferences, Id::About, Id::SignOut}) {
        tray.show();
        tray.action(id)->trigger();
    }
    QCOMPARE(commands(tray.window.get()),
             (QStringList{QStringLiteral("12 closed"), QStringLiteral("21 closed"), QStringLiteral("18 closed")}));
}

QTEST_MAIN(TestSystemTrayWindow)
#include "test_system_tray_window.moc"
