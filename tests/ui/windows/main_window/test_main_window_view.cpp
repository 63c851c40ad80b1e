// The main window on the real services: its size, the show sequence through a
// window manager, sign-in and sign-out, the left panel's requests, the
// notification strip and the overlay of database maintenance.
#include "MainWindowServices.h"

#include "core/database/CAbstractDatabaseManager.h"
#include "support/LogCapture.h"
#include "support/SignOutClick.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "ui/widgets/CFeedbackButton.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/widgets/CSidebarButton.h"
#include "ui/windows/CBasicWindowDelegate.h"
#include "ui/windows/CBasicWindowManager.h"
#include "ui/windows/main_window/COptimizationWindow.h"
#include "ui/windows/main_window/header/CHeader.h"
#include "ui/windows/main_window/left_panel/CLeftPanel.h"
#include "ui/windows/main_window/manual_time_entry/CManualTimeEntryPage.h"
#include "ui/windows/main_window/project_list/CProjectListPage.h"

#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QScreen>
#include <QStackedWidget>

using namespace PN::Test;

namespace {
// Finds the label by its object name "c_message", so these tests depend on that name inside the
// panel. The text is read at the moment of the call, which lets the waiting macros call this again
// until a late message arrives.
QString panelText(CMainWindowView& view)
{
    return view.notificationPanel()->findChild<QLabel*>(QStringLiteral("c_message"))->text();
}

// The strip's colour family: red for errors, green for successes.
bool stripIsRed(CMainWindowView& view)
{
    // The kind of message is told from one colour literal in the panel's style sheet. A strip
    // without it counts as a success here, so the literal has to stay the same as the one used for
    // failures.
    return view.notificationPanel()->styleSheet().contains(QStringLiteral("#cf5050"));
}

// Handed to MainWindowServices as its set-up step, which needs the fixture's backend and user id.
// Tests later find the project by its name through projectId().
void addProjects(AppFixture& app)
{
    app.backend->addProject(QStringLiteral("Apollo"), app.userId);
}

// Only the size varies between calls. The free list count is fixed at 2 and diskSize keeps its
// default, which is why the vacuum log lines are expected to read "diskSize 0, freeListCount 2".
CAbstractDatabaseWorker::SDatabaseInfo info(qint64 size)
{
    CAbstractDatabaseWorker::SDatabaseInfo dbInfo;
    dbInfo.size = size;
    dbInfo.freelistCount = 2;
    return dbInfo;
}
} // namespace

// Each test builds its own services and its own window, so no session, project or recorded event
// carries over from one to the next. The view or its manager is declared after the services and is
// therefore destroyed before them. Calls made straight on the view are checked at once, while
// effects that pass through the server, the database thread or a deferred deletion are waited for
// with the QTRY macros.
class TestMainWindowView : public QObject
{
    Q_OBJECT

private slots:
    void sizeAndTitle()
    {
        MainWindowServices s(addProjects);
        LogCapture log;
        auto view = s.createView();
        const int screenHeight = view->screen()->availableGeometry().height();
        // The cap of 593 applies to the window with its frame, so the frame's share comes off the
        // client height. On a screen with 1080 available rows and no frame this gives 593, with a
        // 30 pixel frame 563, and on a screen of 480 rows without a frame 480.
        const int height = std::min(screenHeight, 593) - (view->frameGeometry().height() - view->geometry().height());
        QCOMPARE(view->size(), QSize(455, height));
        // Equal minimum and maximum sizes are what make the window impossible to resize.
        QCOMPARE(view->minimumSize(), view->maximumSize());
        QCOMPARE(view->objectName(), QStringLiteral("c_mainWindow"));
        QCOMPARE(view->windowTitle(), QStringLiteral("Pendulo"));
        QCOMPARE(log.count(QStringLiteral("Setting main window dimensions: 455 x %1").arg(height)), 1);
        // On the test screens there is no window frame.
        const int expected = qEnvironmentVariableIntValue("PN_TEST_SCREEN_HEIGHT");
        // An unset variable reads as 0 and means the full 593. A set value is used as it is,
        // without the cap applied above, so it has to be 593 or less.
        QCOMPARE(view->height(), expected > 0 ? expected : 593);
        QVERIFY(!view->isVisible());
        // The project list page is selected by init.
        QVERIFY(view->leftPanel()->profileButton()->property("selected").toBool());
    }

    // Made before the sign-in, as the program does: the sign-in shows it, at its size.
    void showsOnSignIn()
    {
        // The false leaves the fixture signed out, so the signIn() below is the first sign-in this
        // window sees.
        MainWindowServices s(addProjects, false);
        auto view = s.createView();
        // Taken before the window is shown, so that a layout pass or a resize during the show
        // would be noticed in the comparisons below.
        const QSize size = view->size();
        s.app.signIn();
        QTRY_VERIFY(view->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(view->minimumSize(), size);
        QCOMPARE(view->size(), size);
        // The native window is asked as well as the widget, because the two sizes are kept
        // separately and could differ after the show. The handle is there to ask once the window
        // has been shown.
        QCOMPARE(view->windowHandle()->geometry().size(), size);
    }

    void showsThroughTheWindowManagerOnAPage()
    {
        MainWindowServices s(addProjects);
        // Here the manager creates the window and keeps it, so the test only borrows the pointer
        // it gets from window().
        MainWindowManager manager(s);
        LogCapture log;
        manager.showWindow(WindowType::MainWindow, toShowParam(MainWindowPage::ManualTimeEntry));
        QCOMPARE(log.count(QStringLiteral("Showing main window (manual time entry page)")), 1);
        // The manager hands out its windows under a more general type. A window of another class
        // gives null here and stops the test at the next check.
        auto* view = dynamic_cast<CMainWindowView*>(manager.window(WindowType::MainWindow));
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QCOMPARE(view->pages()->currentWidget(), view->manualTimeEntryPage());
        // 6 is the page id of the manual time entry, the same number the page's own test passes to
        // selectPage().
        QCOMPARE(view->header()->page(), 6);
        QCOMPARE(view->header()->findChild<QLabel*>(QStringLiteral("c_mainWindowTitle"))->text(),
                 QStringLiteral("Manual Time Entry"));
        QCOMPARE(view->header()->findChild<QLabel*>(QStringLiteral("c_mainWindowSubtitle"))->text(),
                 QStringLiteral("All fields are required"));
        QVERIFY(view->leftPanel()->manualTimeEntryButton()->property("selected").toBool());

        // No page answers 7: the panel warns and nothing else changes.
        log.clear();
        // The log was emptied just before, so the count of one belongs to this request alone. The
        // stacked pages, the header and the selected button are then checked separately, since a
        // half-done switch could change one of them and leave the others.
        manager.showWindow(WindowType::MainWindow, toShowParam(MainWindowPage::CreateProject));
        QCOMPARE(log.count(QStringLiteral("Unexpected Id in CLeftPanel::selectItem")), 1);
        QCOMPARE(view->pages()->currentWidget(), view->manualTimeEntryPage());
        QCOMPARE(view->header()->page(), 6);
        QVERIFY(view->leftPanel()->manualTimeEntryButton()->property("selected").toBool());

        // Signed out, the window is neither shown nor logged.
        s.app.signOut();
        QTRY_VERIFY(!view->isVisible());
        // Without this the line logged by the first showWindow() above would still be counted, and
        // the check for zero lines would fail.
        log.clear();
        manager.showWindow(WindowType::MainWindow, toShowParam(MainWindowPage::ManualTimeEntry));
        QVERIFY(!view->isVisible());
        QCOMPARE(log.count(QStringLiteral("Showing main window (manual time entry page)")), 0);
        // Every sign-in shows it again.
        s.app.signIn();
        QTRY_VERIFY(view->isVisible());
    }

    void leftPanelRequests()
    {
        MainWindowServices s(addProjects);
        auto view = s.createView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // The spy listens to the view and not to the panel, so it also proves that the view passes
        // the panel's request on.
        QSignalSpy preferences(view.get(), &CMainWindowView::showPreferencesRequested);
        auto* panel = view->leftPanel();

        // On the project list page "+" opens the create-project input through the header's button.
        QCOMPARE(view->pages()->currentWidget(), view->projectListPage());
        QTest::keyClick(view.get(), Qt::Key_Plus);
        // The shortcut's event is there as soon as the key click returns, but the button's own
        // event may come later, so only the next check waits. value() gives an empty string for a
        // missing entry, which makes a failed comparison instead of an access out of range.
        QCOMPARE(s.usage->events.value(0), QStringLiteral("Shortcut/Create Project"));
        QTRY_COMPARE(s.usage->events.value(1), QStringLiteral("Button/Create New Project"));
        QTest::keyClick(view.get(), Qt::Key_Return);
        QCOMPARE(s.usage->events.value(2), QStringLiteral("Shortcut/Toggle Tracking"));
        // While tracking the button is disabled: the click does nothing, the event still goes out.
        s.usage->events.clear();
        s.tracking->requestStart(s.projectId(QStringLiteral("Apollo")), QString());
        QTest::keyClick(view.get(), Qt::Key_Plus);
        // Proving that no button event comes needs a pause: such an event can arrive after the key
        // click has returned, as the first "+" showed, and an immediate check would miss it.
        QTest::qWait(300);
        QCOMPARE(s.usage->events, QStringList{QStringLiteral("Shortcut/Create Project")});
        // Ends the tracking so that it doesn't affect the steps that follow.
        s.tracking->requestStop();

        s.usage->events.clear();
        // A press with no release is enough to change the page, so the switch is expected on mouse
        // down. The preferences button below gets a full click.
        QTest::mousePress(panel->manualTimeEntryButton(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(view->pages()->currentWidget(), view->manualTimeEntryPage());
        panel->findChild<CFeedbackButton*>(QStringLiteral("c_preferencesButton"))->click();
        QCOMPARE(preferences.count(), 1);
        QCOMPARE(s.usage->events,
                 (QStringList{QStringLiteral("Button/Manual Time Entry"), QStringLiteral("Button/Preferences")}));

        // "+" and Return act only on the project list page.
        QTest::keyClick(view.get(), Qt::Key_Plus);
        QTest::keyClick(view.get(), Qt::Key_Return);
        // Still the two events from the buttons above. No wait is needed, as a shortcut event
        // would already have been recorded when keyClick() returned.
        QCOMPARE(s.usage->events.size(), 2);

        // Sign-out: the session ends on the server and the window closes. The
        // program's test clicks the button at this point from outside.
        auto* signOutButton = panel->findChild<CFeedbackButton*>(QStringLiteral("c_signOutButton"));
        // childAt() returns the topmost child at that point, so this ties the coordinates used by
        // the click from outside to the real button and proves that nothing lies over it. The
        // point is worked out from the window's height, so it has to be taken from the view as it
        // is now.
        QCOMPARE(view->childAt(signOutPoint(view->height())), signOutButton);
        // Empties the record so that the DELETE awaited below can only come from this click.
        s.app.server.clearRequests();
        signOutButton->click();
        QVERIFY(s.app.server.waitForRequests("DELETE", QStringLiteral("/sessions/me"), 1, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 20000);
        QVERIFY(!s.app.manager->user()->isAuthenticated());
        QCOMPARE(s.usage->events.last(), QStringLiteral("Button/Sign Out"));
    }

    void notifications()
    {
        const QString name30 = QStringLiteral("Project name of thirty chars..");
        const QString name31 = QStringLiteral("A project name of 31 characters");
        // The two names sit on either side of the length limit, so their lengths are checked
        // first. A changed literal would otherwise test the wrong side without anyone noticing.
        QCOMPARE(name30.size(), 30);
        QCOMPARE(name31.size(), 31);
        MainWindowServices s([&](AppFixture& app) {
            app.backend->addProject(name30, app.userId);
            app.backend->addProject(name31, app.userId);
            app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        });
        auto view = s.createView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto projects = s.app.manager->projectList();

        // 30 characters still fit, so the name must appear whole in the message.
        projects->deleteProject(s.projectId(name30));
        QTRY_COMPARE_WITH_TIMEOUT(panelText(*view), QStringLiteral("Project \"%1\" has been successfully deleted.").arg(name30),
                                  20000);
        QVERIFY(!stripIsRed(*view));
        projects->deleteProject(s.projectId(name31));
        QTRY_COMPARE_WITH_TIMEOUT(panelText(*view),
                                  QStringLiteral("Project \"A project name \u2026f 31 characters\" has been successfully deleted."),
                                  20000);

        // A server message that reports a failure: the red strip and its log line.
        LogCapture log;
        // The signal is raised by the test itself, with no request to the server, and the strip is
        // expected to have changed by the time the emit returns. That is why the next checks do
        // not wait.
        emit s.app.manager->user()->loginMessage(QStringLiteral("Your plan ends in 3 days"), false);
        QCOMPARE(panelText(*view), QStringLiteral("Your plan ends in 3 days"));
        QCOMPARE(log.count(QStringLiteral("Got a message from the server, success = false: \"Your plan ends in 3 days\"")),
                 1);
        QVERIFY(stripIsRed(*view));

        // A failed rename names the edit.
        s.app.server.queueReply("PUT", QStringLiteral("/projects/:project_id"), SScriptedReply::respond(500));
        // The scripted 500 has to be queued before this call so that the rename runs into it. As
        // the rename fails, the project is still called "Apollo" when the merge notice names it
        // below.
        projects->editProject(s.projectId(QStringLiteral("Apollo")), QStringLiteral("Apollo 11"));
        QTRY_COMPARE_WITH_TIMEOUT(panelText(*view), QStringLiteral("Failed to edit a project"), 20000);

        // Merged offline data: the notice comes a second later, with the name at the merge.
        emit s.app.manager->activityManager()->offlineDataMerged(s.projectId(QStringLiteral("Apollo")));
        // 700 ms is inside the one second delay, so the earlier message must still be there. The
        // check after it then waits for the change, and together they show that the notice is
        // neither immediate nor lost.
        QTest::qWait(700);
        QCOMPARE(panelText(*view), QStringLiteral("Failed to edit a project"));
        QTRY_COMPARE(panelText(*view), QStringLiteral("All unassigned activities have been saved to \"Apollo\". You can "
                                                      "view them on the My Activities page."));
    }

    void overlayOfAMigration()
    {
        MainWindowServices s(addProjects);
        auto view = s.createView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        LogCapture log;
        // The progress handler is called directly with a done count and a total, so this test
        // needs no real migration. The first report, 0 of 3, already brings up the overlay.
        view->onMigrationProgress(0, 3);
        // A QPointer turns null when its object is deleted, which lets the end of the test tell an
        // overlay that was deleted from one that was only hidden.
        QPointer<COptimizationWindow> overlay = view->optimizationWindow();
        QVERIFY(overlay);
        // A child's geometry is in its parent's coordinates, so equality with rect() means that
        // the whole client area is covered.
        QCOMPARE(overlay->geometry(), view->rect());
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->findChild<QLabel*>(QStringLiteral("c_optimizationText"))->text(),
                 QStringLiteral("Just a moment – we are finalizing a couple of enhancements to your experience."));
        view->onMigrationProgress(1, 3);
        view->onMigrationProgress(2, 3);
        // Later reports keep the same overlay. The search of the children also rules out a second
        // one that the view no longer points to.
        QCOMPARE(view->optimizationWindow(), overlay.data());
        QCOMPARE(view->findChildren<COptimizationWindow*>().size(), 1);
        // Makes sure that some measurable time passes before the last report, since the logged
        // duration must not be 0 ms.
        QTest::qWait(30);
        view->onMigrationProgress(3, 3);
        // The view forgets the overlay at once, while the object itself may be deleted only when
        // the event loop runs, so the next check waits.
        QVERIFY(!view->optimizationWindow());
        QTRY_VERIFY(!overlay);
        const QStringList lines = log.texts().filter(QStringLiteral("Migration process finished after"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(!lines.first().endsWith(QStringLiteral(" 0 ms")));

        // A migration that finishes on its first report was never timed.
        log.clear();
        // With 3 of 3 as the first report there is no start to measure from. The duration is
        // logged as 0 and no overlay may be left behind.
        view->onMigrationProgress(3, 3);
        QCOMPARE(log.count(QStringLiteral("Migration process finished after 0 ms")), 1);
        QVERIFY(!view->optimizationWindow());
    }

    // A snapshot table of the previous version found at sign-in: the real
    // migration covers the window once and leaves it uncovered when done.
    void overlayOfARealMigration()
    {
        // Starts signed out because the old table has to be in the database before the sign-in
        // finds it.
        MainWindowServices s(addProjects, false);
        QStringList names;
        QStringList types;
        for (const char* name : {"id", "activityId", "projectId", "apiActivityId", "state", "screenshotThumbnails",
                                 "screenshotBytes", "screenshotBlurred", "screenshotState", "screenshotUrl",
                                 "screenshotTakenAt", "camerashotThumbnail", "camerashotBytes", "camerashotBlurred",
                                 "camerashotState", "camerashotUrl", "camerashotTakenAt", "version", "randomized"}) {
            // The column type follows from the name: screenshotUrl becomes TEXT, screenshotBytes
            // BLOB and screenshotTakenAt INTEGER. Searching for "humbnail" without its first
            // letter matches both screenshotThumbnails and camerashotThumbnail, whatever the case
            // of the "t".
            const QString column = QString::fromLatin1(name);
            names << column;
            types << (column.endsWith(QLatin1String("Url")) ? QStringLiteral("TEXT")
                      : column.contains(QLatin1String("humbnail")) || column.endsWith(QLatin1String("Bytes"))
                          ? QStringLiteral("BLOB")
                          : QStringLiteral("INTEGER"));
        }
        // The table name is built from the user's email, so it has to be the email of the account
        // that signs in below.
        const QString table = s.app.email + QStringLiteral("_snapshot");
        auto db = s.app.manager->databaseManager();
        db->createTable(table, names.first(), names, types, 1);
        // The 19 values stand in the order of the names above, so a column added or moved there
        // needs the same change here. The last two are the version, 2, and randomized, 0.
        for (int id = 1; id <= 2; ++id)
            db->put(table, names,
                    QVariantList{id, 7, 40, 507, 8, QByteArray("thumbs"), QByteArray(), 0, 0, QString(), 0,
                                 QByteArray(), QByteArray(), 0, 0, QString(), 0, 2, 0});

        auto view = s.createView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Holds one entry for each progress report: whether the overlay was up at that moment. The
        // probe is connected after the view was created and expects to see the overlay as the view
        // left it for the same report.
        QList<bool> covered;
        connect(s.app.manager->snapshotManager().get(), &CAbstractSnapshotManager::migrationProgress, view.get(),
                [&](int, int) { covered << (view->optimizationWindow() != nullptr); });
        LogCapture log;
        s.app.signIn();
        QTRY_COMPARE_WITH_TIMEOUT(log.texts().filter(QStringLiteral("Upgraded snapshot table to v3")).size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(covered.size(), 6, 20000);
        // Leaves time for a surplus report to arrive, which would make the list longer than six
        // and fail the comparison, and for the overlay's deletion to take place.
        QTest::qWait(200);
        // Five reports find the window covered. The last one finds it free, as the view takes the
        // overlay away while handling that report.
        QCOMPARE(covered, (QList<bool>{true, true, true, true, true, false}));
        QVERIFY(!view->optimizationWindow());
        QCOMPARE(view->findChildren<COptimizationWindow*>().size(), 0);
        QCOMPARE(log.texts().filter(QStringLiteral("Migration process finished after")).size(), 1);
    }

    void overlayOfVacuums()
    {
        MainWindowServices s(addProjects);
        auto view = s.createView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        LogCapture log;
        // A finish without a start logs and changes nothing.
        view->onVacuumFinished(info(4096), 12);
        QCOMPARE(log.count(QStringLiteral("Database optimized in 12 ms: size 4096, diskSize 0, freeListCount 2")), 1);
        QVERIFY(!view->optimizationWindow());

        view->onVacuumStarted(info(8192));
        QCOMPARE(log.count(QStringLiteral("Optimizing database: size 8192, diskSize 0, freeListCount 2")), 1);
        QPointer<COptimizationWindow> first = view->optimizationWindow();
        // A second start replaces the overlay, unlike a second migration report, which keeps it.
        view->onVacuumStarted(info(8192));
        QVERIFY(view->optimizationWindow() != first.data());
        QTRY_VERIFY(!first);
        // Checked only after the first overlay is gone, because a child still waiting for its
        // deletion would be found as well.
        QCOMPARE(view->findChildren<COptimizationWindow*>().size(), 1);
        // One finish uncovers the window although two starts came before it, so starts are not
        // counted.
        view->onVacuumFinished(info(4096), 3);
        QVERIFY(!view->optimizationWindow());

        // A real compaction on the database thread: its signals arrive queued.
        log.clear();
        // One of the two objects has to live on another thread for the signals to cross threads.
        // If both lived on this one, the step would not test queued delivery.
        QVERIFY(s.app.manager->databaseManager()->thread() != QThread::currentThread()
                || s.app.manager->databaseManager()->worker()->thread() != QThread::currentThread());
        s.app.manager->databaseManager()->vacuum();
        // The finish line is awaited first, so the start line must already be in the log when it
        // is counted next.
        QTRY_VERIFY_WITH_TIMEOUT(!log.texts().filter(QStringLiteral("Database optimized in")).isEmpty(), 20000);
        QCOMPARE(log.texts().filter(QStringLiteral("Optimizing database: size ")).size(), 1);
        QVERIFY(!view->optimizationWindow());
    }

    // The backgrounds the style sheet draws are held by its rules only while
    // the window is shown. A pixmap loaded by name comes from Qt's pixmap
    // cache, sharing the picture the rules loaded; with the cache emptied it
    // shares it only with the rules that still hold it.
    void backgroundsReleasedWhenHidden()
    {
        const QStringList paths{QStringLiteral(":/images/main_window/main_window_background.png"),
                                QStringLiteral(":/images/main_window/left_panel_background.png")};
        const auto heldByWindow = [&paths] {
            QList<QPixmap> pixmaps;
            for (const QString& path : paths)
                pixmaps.append(QPixmap(path));
            // The order matters: the pixmaps are loaded while the cache may still share its
            // picture with them, and only then is the cache emptied. Cleared earlier, the load
            // would read a fresh copy that shares nothing with the rules.
            QPixmapCache::clear();
            QList<bool> held;
            // isDetached() is true when no other pixmap shares the picture, so a shared one means
            // that a rule still holds it. A pixmap that failed to load counts as not held.
            for (const QPixmap& pixmap : std::as_const(pixmaps))
                held.append(!pixmap.isNull() && !pixmap.isDetached());
            return held;
        };
        MainWindowServices s(addProjects);
        // Removes pictures left by earlier tests, since the cache belongs to the whole process.
        QPixmapCache::clear();
        auto view = s.createView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->hide();
        QCOMPARE(heldByWindow(), (QList<bool>{false, false}));

        // Shown again, it draws them again and holds them meanwhile.
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // This also proves that both paths load and that sharing can be detected, without which
        // the two false values above would mean little.
        QCOMPARE(heldByWindow(), (QList<bool>{true, true}));
    }
};

QTEST_MAIN(TestMainWindowView)
#include "test_main_window_view.moc"
