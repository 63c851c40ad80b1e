// The GUI root on the program's real services: fonts and sheet, the first
// window, the sign-in lines, the popups and the snapshot review decision.
#include "ui/windows/CGuiManager.h"

#include "GuiManagerTestSupport.h"
#include "support/LogCapture.h"
#include "support/RecordingUsageTracker.h"
#include "ui/windows/tour_dialog/CTourDialog.h"

#include <QFontDatabase>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QUrlQuery>
#include <QWindow>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;


class TestGuiManagerSuite : public QObject
{
    Q_OBJECT

private slots:
    void initLoadsFontsAndTheApplicationSheet()
    {
        Gui g;
        g.create();
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(QStringLiteral("Roboto")));
        QVERIFY(families.contains(QStringLiteral("Lato")));
        QWidget container;
        container.setProperty("StyleClass", QStringLiteral("container"));
        container.setAttribute(Qt::WA_StyledBackground);
        container.resize(40, 30);
        const QImage picture = container.grab().toImage();
        QCOMPARE(picture.pixelColor(20, 15), QColor(251, 251, 251));
        // A second init builds nothing new.
        auto manager = g.gui->windowManager();
        g.gui->init();
        QCOMPARE(g.gui->windowManager(), manager);
    }

    void start_data()
    {
        QTest::addColumn<bool>("rememberMe");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("showWindows");
        QTest::addColumn<bool>("showTour");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("tokenRequest");
        QTest::addColumn<bool>("showTourAfter");
        const QStringList none;
        const QStringList tour{QStringLiteral("4")};
        const QStringList login{QStringLiteral("3")};
        const QStringList loginThenMain{QStringLiteral("3"), QStringLiteral("0")};
        QTest::newRow("first start") << true << false << true << true << tour << false << false;
        QTest::newRow("tour seen") << true << false << true << false << login << false << false;
        QTest::newRow("remembered token") << true << true << true << true << loginThenMain << true << true;
        QTest::newRow("token, not remembered") << false << true << true << false << login << false << false;
        QTest::newRow("minimized with token") << true << true << false << true << none << true << true;
        QTest::newRow("minimized first start") << true << false << false << true << none << false << true;
    }

    void start()
    {
        QFETCH(bool, rememberMe);
        QFETCH(bool, token);
        QFETCH(bool, showWindows);
        QFETCH(bool, showTour);
        QFETCH(QStringList, shown);
        QFETCH(bool, tokenRequest);
        QFETCH(bool, showTourAfter);
        Gui g;
        g.setting(Settings::RememberMe)->setValue(rememberMe);
        g.setting(Settings::RememberedAccessToken)->setValue(token ? g.app.backend->issueToken(g.app.userId) : QString());
        g.setting(Settings::ShowTour)->setValue(showTour);
        g.create();
        PN::Test::LogCapture log;
        g.gui->start(showWindows);
        QVERIFY(log.texts().contains(showWindows ? QStringLiteral("Starting GUI") : QStringLiteral("Starting GUI silently")));
        if (tokenRequest)
            QTRY_VERIFY_WITH_TIMEOUT(g.app.manager->user()->isAuthenticated(), 20000);
        QCOMPARE(g.userInfoRequests() > 0, tokenRequest);
        QCOMPARE(g.shown(), shown);
        QCOMPARE(g.setting(Settings::ShowTour)->value().toBool(), showTourAfter);
        if (tokenRequest && !showWindows)
            QVERIFY(log.texts().contains(QStringLiteral("Auto-login finished, not showing main window")));
    }

    // The tray icon (GTK's start) waits until the first window is on the
    // screen, and comes then; without a window it comes once the loop runs.
    void trayIconComesAfterTheFirstWindow_data()
    {
        QTest::addColumn<bool>("showWindows");
        QTest::newRow("tour shown") << true;
        QTest::newRow("silent start") << false;
    }

    void trayIconComesAfterTheFirstWindow()
    {
        QFETCH(bool, showWindows);
        Gui g;
        // The GUI root as the program builds it, its own tray icon included.
        CGuiManager gui(g.app.guiDeps());
        gui.init();
        gui.start(showWindows);
        auto* tray = qobject_cast<CSystemTrayIcon_Linux*>(gui.systemTrayIcon().get());
        QVERIFY(tray);
        QVERIFY(!tray->isShown());
        CAbstractWindow* tour = gui.windowManager()->window(WindowType::Tour);
        QCOMPARE(tour != nullptr, showWindows);
        QTRY_VERIFY(tray->isShown());
        if (showWindows)
            QVERIFY(tour->widget()->windowHandle()->isExposed());
    }

    void tourLeadsToTheLoginWindow()
    {
        Gui g;
        g.create();
        g.gui->start(true);
        QCOMPARE(g.shown(), QStringList{QStringLiteral("4")});
        emit qobject_cast<CTourDialog*>(g.gui->windowManager()->window(WindowType::Tour)->widget())->skipTourRequested();
        QCOMPARE(g.shown(), QStringList({QStringLiteral("4"), QStringLiteral("3")}));
        QVERIFY(g.gui->windowManager()->isWindowVisible(WindowType::Login));
    }

    void silentStartTriesTheTokenWhenTheServerComesBack()
    {
        Gui g;
        g.setting(Settings::RememberedAccessToken)->setValue(g.app.backend->issueToken(g.app.userId));
        g.create();
        g.serverDown();
        g.gui->start(false);
        QTest::qWait(200);
        QCOMPARE(g.userInfoRequests(), 0);
        PN::Test::LogCapture log;
        g.serverUp();
        QTRY_VERIFY_WITH_TIMEOUT(g.app.manager->user()->isAuthenticated(), 20000);
        QCOMPARE(g.userInfoRequests(), 1);
        // Still silent.
        QVERIFY(log.texts().contains(QStringLiteral("Auto-login finished, not showing main window")));
        QVERIFY(g.shown().isEmpty());
    }

    void afterARefusedTokenAPasswordSignInShowsTheMainWindow()
    {
        Gui g;
        g.setting(Settings::RememberedAccessToken)->setValue(QStringLiteral("revoked-token"));
        g.create();
        g.gui->start(false);
        QTRY_VERIFY_WITH_TIMEOUT(g.setting(Settings::RememberedAccessToken)->value().toString().isEmpty(), 20000);
        QCOMPARE(g.userInfoRequests(), 1);
        PN::Test::LogCapture log;
        g.app.signIn();
        QVERIFY(log.texts().contains(QStringLiteral("Logged in, about to show main window")));
        // The refusal counts as an expired session, which reopens the login window.
        QCOMPARE(g.shown(), QStringList({QStringLiteral("3"), QStringLiteral("0")}));
    }

    void signInLines_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("signed in") << false << true << QStringLiteral("Logged in, about to show main window")
                                   << QStringList{QStringLiteral("0")};
        QTest::newRow("signed out") << false << false << QStringLiteral("Showing login dialog after logout")
                                    << QStringList{QStringLiteral("3")};
        QTest::newRow("automatic sign-in") << true << true
                                           << QStringLiteral("Auto-login finished, not showing main window")
                                           << QStringList();
        QTest::newRow("signed out after automatic sign-in")
            << true << false << QStringLiteral("Logged out after auto-login, not showing anything") << QStringList();
    }

    void signInLines()
    {
        QFETCH(bool, autoLogin);
        QFETCH(bool, signIn);
        QFETCH(QString, line);
        QFETCH(QStringList, shown);
        Gui g;
        if (autoLogin) {
            // A silent start whose token check the server leaves unanswered.
            SScriptedReply silence;
            silence.action = SScriptedReply::EAction::NoAnswer;
            g.app.server.setReply("GET", QStringLiteral("/users/me"), silence);
            g.setting(Settings::RememberedAccessToken)->setValue(QStringLiteral("a-token"));
        }
        g.create();
        g.gui->start(!autoLogin);
        QVERIFY(g.app.server.waitForRequests(autoLogin ? 1 : 0, 20000));
        g.shown().clear();
        PN::Test::LogCapture log;
        g.gui->onAuthenticatedChanged(signIn);
        QCOMPARE(log.texts().value(0), line);
        QCOMPARE(g.shown(), shown);
        // The flag is cleared whatever happened: the next sign-in shows the main window.
        log.clear();
        g.shown().clear();
        g.gui->onAuthenticatedChanged(true);
        QCOMPARE(log.texts().first(), QStringLiteral("Logged in, about to show main window"));
    }

    void activityPopups()
    {
        Gui g;
        g.app.signInWithProjects({QStringLiteral("Apollo"), QStringLiteral("Gemini"), QStringLiteral("Mercury")});
        g.create();
        const auto tracking = g.app.tracking();
        const PN::Api::ProjectId apollo = g.app.projectId(QStringLiteral("Apollo"));
        tracking->requestStart(apollo, QString(), false);
        QCOMPARE(g.shown(), QStringList{QStringLiteral("1/23")});
        QVERIFY(g.gui->windowManager()->isWindowVisible(WindowType::ActivityPopup));
        // Resumed after an idle suspension: the popup goes instead of coming.
        tracking->suspend();
        QVERIFY(tracking->isSuspended());
        QCOMPARE(g.shown().size(), 1);
        tracking->resume();
        QVERIFY(tracking->isTracking());
        QVERIFY(!g.gui->windowManager()->isWindowVisible(WindowType::ActivityPopup));
        QCOMPARE(g.shown().size(), 1);
        // A stop with an empty description asks for one.
        tracking->requestStop();
        QCOMPARE(g.shown().last(), QStringLiteral("1/26"));

        // Not with a description,
        g.shown().clear();
        tracking->requestStart(apollo, QStringLiteral("Review"), true);
        tracking->requestStop();
        QCOMPARE(tracking->lastActivityDescription(), QStringLiteral("Review"));
        QCOMPARE(g.shown(), QStringList{QStringLiteral("1/23")});
        // not for project 0 (the tracked project was removed, which aborts),
        g.setting(Settings::ActivityDescriptionOnTrackingStart)->setValue(false);
        const PN::Api::ProjectId gemini = g.app.projectId(QStringLiteral("Gemini"));
        tracking->requestStart(gemini, QString(), false);
        QVERIFY(tracking->isTracking());
        g.app.manager->projectList()->deleteProject(gemini);
        QTRY_VERIFY_WITH_TIMEOUT(!tracking->isTracking(), 20000);
        QCOMPARE(tracking->projectId(), 0);
        // not with the setting off.
        g.setting(Settings::ActivityDescriptionOnTrackingEnd)->setValue(false);
        tracking->requestStart(g.app.projectId(QStringLiteral("Mercury")), QString(), false);
        QVERIFY(tracking->isTracking());
        tracking->requestStop();
        QVERIFY(tracking->lastActivityDescription().isEmpty());
        QCOMPARE(g.shown(), QStringList{QStringLiteral("1/23")});

        // The reminder, due at once with an interval of 0 minutes.
        g.setting(Settings::ActivityDescriptionInterval)->setValue(0);
        tracking->requestStart(apollo, QString(), false);
        QTRY_COMPARE_WITH_TIMEOUT(g.shown().value(1), QStringLiteral("1/25"), 20000);
        tracking->requestStop();
    }

    void snapshotReview_data()
    {
        QTest::addColumn<bool>("review");
        QTest::addColumn<bool>("screenshots");
        QTest::addColumn<bool>("thumbnails");
        QTest::addColumn<bool>("shownForReview");
        QTest::newRow("reviewed") << true << true << true << true;
        QTest::newRow("no thumbnails: approved at once") << true << true << false << false;
        QTest::newRow("reviewing off") << false << true << true << false;
        QTest::newRow("screenshots off, no camera") << true << false << true << false;
    }

    void snapshotReview()
    {
        QFETCH(bool, review);
        QFETCH(bool, screenshots);
        QFETCH(bool, thumbnails);
        QFETCH(bool, shownForReview);
        Gui g;
        auto snapshots = std::make_shared<ChosenSnapshots>();
        g.app.snapshots = snapshots;
        g.create();
        g.setting(Settings::ReviewImagesBeforeUpload)->setValue(review);
        g.setting(Settings::TakeScreenshots)->setValue(screenshots);
        g.setting(Settings::TakeCamerashots)->setValue(true);
        CAbstractSnapshotManager::SSnapshotInfo info;
        info.id = 41;
        if (thumbnails)
            info.screenshotThumbnails.append(QImage(190, 125, QImage::Format_RGB32));
        emit snapshots->userApprovalRequested(info);
        if (shownForReview) {
            QCOMPARE(g.shown().size(), 1);
            QVERIFY(g.shown().first().startsWith(QStringLiteral("5/")));
            QCOMPARE(g.gui->windows().reviewed.id, 41);
            QVERIFY(snapshots->approvals.isEmpty());
        } else {
            QVERIFY(g.shown().isEmpty());
            QCOMPARE(snapshots->approvals, QStringList{QStringLiteral("41 1")});
        }
    }

    void cameraListChanges()
    {
        Gui g;
        g.create();
        CSetting* camera = g.setting(Settings::DefaultCamera);
        camera->setValue(QStringLiteral("Desk camera"));
        // Kept while the list holds it.
        g.gui->onCameraListChanged({QStringLiteral("Other camera"), QStringLiteral("Desk camera")});
        QCOMPARE(camera->value().toString(), QStringLiteral("Desk camera"));
        // Gone: the system's default input, empty without a camera.
        g.gui->onCameraListChanged({QStringLiteral("Other camera")});
        QCOMPARE(camera->value().toString(), QMediaDevices::defaultVideoInput().description());
        QVERIFY(camera->value().toString().isEmpty());
    }

    void hideGuiHidesWindowsAndTheIcon()
    {
        Gui g;
        g.create();
        g.gui->hideGui();
        QCOMPARE(g.gui->tray().hidden, 1);
        g.gui->start(true);
        QVERIFY(g.gui->windowManager()->isWindowVisible(WindowType::Tour));
        g.app.signInWithProjects({QStringLiteral("Apollo")});
        g.app.tracking()->requestStart(g.app.projectId(QStringLiteral("Apollo")), QString(), false);
        QVERIFY(g.gui->windowManager()->isWindowVisible(WindowType::MainWindow));
        QVERIFY(g.gui->windowManager()->isWindowVisible(WindowType::ActivityPopup));
        g.gui->hideGui();
        QVERIFY(!g.gui->windowManager()->isWindowVisible(WindowType::Tour));
        QVERIFY(!g.gui->windowManager()->isWindowVisible(WindowType::MainWindow));
        QVERIFY(!g.gui->windowManager()->isWindowVisible(WindowType::ActivityPopup));
        QCOMPARE(g.gui->tray().hidden, 2);
        g.app.tracking()->requestStop();
    }

    void inputMonitorBoxesNeverBlock()
    {
        Gui g;
        g.create();
        g.gui->onInputActivityMonitorValidStatusChanged(false);
        g.gui->onInputActivityMonitorValidStatusChanged(true);
        QList<QMessageBox*> boxes;
        QTRY_COMPARE((boxes = findBoxes()).size(), 2);
        QStringList texts;
        for (QMessageBox* box : boxes) {
            QVERIFY(box->windowModality() != Qt::ApplicationModal);
            QVERIFY(!box->parentWidget());
            QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
            texts.append(box->text());
        }
        QVERIFY(texts.contains(QStringLiteral(
            "Failed to setup keyboard and mouse monitoring.\nKeyboard and mouse clicks can't be detected.")));
        QVERIFY(texts.contains(QStringLiteral(
            "Keyboard and mouse monitoring is now successfully set up.\nKeyboard and mouse clicks can now be counted.")));
        QPointer<QMessageBox> first(boxes.first());
        first->close();
        QTRY_VERIFY(first.isNull());   // deleted when closed
    }

private:
    static QList<QMessageBox*> findBoxes()
    {
        QList<QMessageBox*> boxes;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                boxes.append(box);
        return boxes;
    }
};

QTEST_MAIN(TestGuiManagerSuite)
#include "test_gui_manager.moc"
