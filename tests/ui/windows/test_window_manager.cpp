// The window manager built from the program's real services: the show
// sequence on recording windows, the real windows of the known types and the
// reactions to availability, session expiry and the offline-data merge.
#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/CWindowManager_Lin.h"
#include "ui/windows/activity_window/CActivityWindow.h"
#include "ui/windows/main_window/CMainWindowView.h"
#include "ui/windows/preferences_window/CPreferencesWindow_Lin.h"
#include "ui/windows/system_tray_window/CSystemTrayWindow.h"

#include "RecordingDelegate.h"
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CGetUserRequest.h"
#include "support/DatabaseThreadHold.h"
#include "support/GuiFixture.h"
#include "support/LogCapture.h"
#include "ui/widgets/CLoginDropDownList.h"
#include "ui/widgets/CLoginLineEdit.h"
#include "ui/windows/about_dialog/CAboutDialog.h"
#include "ui/windows/login_dialog/CLoginDialog.h"
#include "ui/windows/login_dialog/COfflineLoginDialog.h"
#include "ui/windows/tour_dialog/CTourDialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace PN::Test;

namespace {

// A window that writes each call of the show sequence into a shared journal.
class RecordingWindow : public CBasicWindowQt
{
public:
    RecordingWindow(WindowType type, QStringList& journal) : m_type(type), m_journal(journal) {}

    WindowType windowType() const override { return m_type; }
    void init() override { note(QStringLiteral("init")); CBasicWindowQt::init(); }
    QVariant defaultShowParam() const override { return m_type == WindowType::MainWindow ? QVariant(5) : QVariant(); }
    void setShowParam(const QVariant& p) override { note(QStringLiteral("setShowParam ") + text(p)); }
    bool canShow(const QVariant& p) override { note(QStringLiteral("canShow ") + text(p)); return allowShow; }
    bool shouldActivate(const QVariant& p) override
    {
        note(QStringLiteral("shouldActivate ") + text(p));
        return allowActivate;
    }
    void showNormal() override { note(QStringLiteral("showNormal")); CBasicWindowQt::showNormal(); }
    void show() override { note(QStringLiteral("show")); CBasicWindowQt::show(); }
    void activateWindow() override { note(QStringLiteral("activateWindow")); }
    void raise() override { note(QStringLiteral("raise")); }
    void setDelegate(const std::shared_ptr<CBasicWindowDelegate>& d) override
    {
        note(QStringLiteral("setDelegate"));
        CBasicWindowQt::setDelegate(d);
    }

    static QString text(const QVariant& p) { return p.isValid() ? p.toString() : QStringLiteral("-"); }
    void note(const QString& what) { m_journal.append(QStringLiteral("window%1 %2").arg(qToUnderlying(m_type)).arg(what)); }

    bool allowShow = true;
    bool allowActivate = true;

private:
    WindowType m_type;
    QStringList& m_journal;
};

// Recording windows for the types whose windows come later (and for 4 when
// asked); every other type is the real window.
class TestWindowManager : public CWindowManager_Lin
{
public:
    using CWindowManager_Lin::CWindowManager_Lin;

    QStringList journal;
    QList<WindowType> recorded{WindowType::MainWindow, WindowType::ActivityPopup, WindowType::SnapshotReview,
                               WindowType::TrayWindow};
    QList<WindowType> refusing;
    int created = 0;

protected:
    CAbstractWindow* createWindow(WindowType windowType) override
    {
        if (!recorded.contains(windowType)) {
            CAbstractWindow* window = CWindowManager_Lin::createWindow(windowType);
            created += window ? 1 : 0;
            return window;
        }
        ++created;
        auto* window = new RecordingWindow(windowType, journal);
        window->allowShow = !refusing.contains(windowType);
        registerWindow(window);
        return window;
    }
};

struct Fixture
{
    Fixture()
    {
        app.start();
        delegate = std::make_shared<RecordingDelegate>();
        manager = std::make_unique<TestWindowManager>(app.windowManagerDeps(delegate));
        auto note = [this](const QString& what) {
            return [this, what](CAbstractWindow& w, const QVariant& p) {
                manager->journal.append(QStringLiteral("%1 %2 %3").arg(what).arg(qToUnderlying(w.windowType())).arg(RecordingWindow::text(p)));
            };
        };
        QObject::connect(manager.get(), &CAbstractWindowManager::windowCreated, [this](CAbstractWindow& w) {
            manager->journal.append(QStringLiteral("windowCreated %1").arg(qToUnderlying(w.windowType())));
        });
        QObject::connect(manager.get(), &CAbstractWindowManager::beforeWindowShown, note(QStringLiteral("beforeWindowShown")));
        QObject::connect(manager.get(), &CAbstractWindowManager::afterWindowShown, note(QStringLiteral("afterWindowShown")));
    }
    ~Fixture() { manager.reset(); }

    void setAvailable(bool available) { app.manager->availabilityChecker()->setAvailable(available); }
    QObject* object(WindowType type) { return manager->window(type) ? manager->window(type)->widget() : nullptr; }

    GuiFixture app;
    std::shared_ptr<RecordingDelegate> delegate;
    std::unique_ptr<TestWindowManager> manager;
};

} // namespace

class TestWindowManagerSuite : public QObject
{
    Q_OBJECT

private slots:
    void showSequenceAndItsOrder()
    {
        Fixture f;
        PN::Test::LogCapture log;
        f.manager->showWindow(WindowType::MainWindow);
        QCOMPARE(f.manager->journal, QStringList({
            QStringLiteral("window0 setDelegate"), QStringLiteral("window0 init"), QStringLiteral("windowCreated 0"),
            QStringLiteral("window0 setShowParam 5"),   // the window's default
            QStringLiteral("window0 canShow -"),        // the caller's parameter
            QStringLiteral("beforeWindowShown 0 -"), QStringLiteral("window0 showNormal"), QStringLiteral("window0 show"),
            QStringLiteral("window0 shouldActivate -"), QStringLiteral("window0 activateWindow"),
            QStringLiteral("window0 raise"), QStringLiteral("afterWindowShown 0 -")}));
        // The log names the caller's parameter: no page.
        QVERIFY(log.texts().contains(QStringLiteral("Showing main window")));
        QVERIFY(f.manager->isWindowVisible(WindowType::MainWindow));
        QCOMPARE(f.delegate->calls.count(QStringLiteral("initWindow")), 1);

        // Shown again while visible, with a parameter: steps 2 to 8 again, no creation.
        f.manager->journal.clear();
        log.clear();
        f.manager->showWindow(WindowType::MainWindow, toShowParam(MainWindowPage::ManualTimeEntry));
        QCOMPARE(f.manager->journal, QStringList({
            QStringLiteral("window0 setShowParam 6"), QStringLiteral("window0 canShow 6"),
            QStringLiteral("beforeWindowShown 0 6"), QStringLiteral("window0 showNormal"), QStringLiteral("window0 show"),
            QStringLiteral("window0 shouldActivate 6"), QStringLiteral("window0 activateWindow"),
            QStringLiteral("window0 raise"), QStringLiteral("afterWindowShown 0 6")}));
        QVERIFY(log.texts().contains(QStringLiteral("Showing main window (manual time entry page)")));
        QCOMPARE(f.manager->created, 1);
    }

    void refusingWindowIsCreatedButNeverShown()
    {
        Fixture f;
        f.manager->refusing = {WindowType::ActivityPopup};
        PN::Test::LogCapture log;
        f.manager->showWindow(WindowType::ActivityPopup, toShowParam(ActivityPopupReason::TrackingStart));
        QCOMPARE(f.manager->journal, QStringList({
            QStringLiteral("window1 setDelegate"), QStringLiteral("window1 init"), QStringLiteral("windowCreated 1"),
            QStringLiteral("window1 setShowParam 23"), QStringLiteral("window1 canShow 23")}));
        QVERIFY(!log.texts().join(QLatin1Char('\n')).contains(QStringLiteral("Showing")));
        QVERIFY(f.manager->window(WindowType::ActivityPopup));
        QVERIFY(!f.manager->isWindowVisible(WindowType::ActivityPopup));
    }

    void notActivatedWhenTheWindowDeclines()
    {
        Fixture f;
        f.manager->showWindow(WindowType::SnapshotReview);
        auto* window = dynamic_cast<RecordingWindow*>(f.manager->window(WindowType::SnapshotReview));
        QVERIFY(window);
        window->allowActivate = false;
        f.manager->journal.clear();
        f.manager->showWindow(WindowType::SnapshotReview);
        QVERIFY(!f.manager->journal.contains(QStringLiteral("window5 activateWindow")));
        QCOMPARE(f.manager->journal.last(), QStringLiteral("afterWindowShown 5 -"));
    }

    void typesWithoutAWindow_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("reminder") << 2;
        QTest::newRow("unknown") << 42;
    }

    void typesWithoutAWindow()
    {
        QFETCH(int, number);
        const auto type = WindowType(number);
        Fixture f;
        PN::Test::LogCapture log;
        f.manager->showWindow(type);
        QVERIFY(!f.manager->window(type));
        QVERIFY(!f.manager->isWindowVisible(type));
        f.manager->hideWindow(type);
        QVERIFY(f.manager->journal.isEmpty());
        QCOMPARE(log.texts().size(), 1);
        QCOMPARE(log.levelOf(log.texts().first()), QxtLogger::WarningLevel);
    }

    // Showing creates the window of its type even when the window refuses to be shown.
    void windowsOfTheOtherTypesAreBuilt()
    {
        Fixture f;
        f.manager->recorded.clear();
        for (WindowType type : {WindowType::MainWindow, WindowType::ActivityPopup, WindowType::TrayWindow, WindowType::Preferences})
            f.manager->showWindow(type);
        QVERIFY(dynamic_cast<CMainWindowView*>(f.manager->window(WindowType::MainWindow)));
        QVERIFY(dynamic_cast<CActivityWindow*>(f.manager->window(WindowType::ActivityPopup)));
        QVERIFY(dynamic_cast<CSystemTrayWindow*>(f.manager->window(WindowType::TrayWindow)));
        QVERIFY(dynamic_cast<CPreferencesWindow_Lin*>(f.manager->window(WindowType::Preferences)));
    }

    void realWindowsOfTheKnownTypes()
    {
        Fixture f;
        PN::Test::LogCapture log;
        for (WindowType type : {WindowType::Login, WindowType::Tour, WindowType::About})
            f.manager->showWindow(type);
        QVERIFY(qobject_cast<CLoginDialog*>(f.object(WindowType::Login)));
        QVERIFY(qobject_cast<CTourDialog*>(f.object(WindowType::Tour)));
        QVERIFY(dynamic_cast<CAboutDialog*>(f.manager->window(WindowType::About)));
        for (WindowType type : {WindowType::Login, WindowType::Tour, WindowType::About})
            QVERIFY2(f.manager->isWindowVisible(type), qPrintable(QString::number(qToUnderlying(type))));
        QCOMPARE(f.manager->journal.filter(QStringLiteral("windowCreated")),
                 QStringList({QStringLiteral("windowCreated 3"), QStringLiteral("windowCreated 4"),
                              QStringLiteral("windowCreated 7")}));
        for (const char* line : {"Showing login dialog", "Showing tour dialog", "Showing about dialog"})
            QVERIFY2(log.texts().contains(QLatin1StringView(line)), line);
        // Every window was given the shared delegate.
        QCOMPARE(f.delegate->calls.count(QStringLiteral("initWindow")), 3);
        // Without the server the login window is the offline one.
        Fixture offline;
        offline.setAvailable(false);
        offline.manager->showWindow(WindowType::Login);
        QVERIFY(qobject_cast<COfflineLoginDialog*>(offline.object(WindowType::Login)));
    }

    void hideAndBringForward()
    {
        Fixture f;
        f.manager->showWindow(WindowType::MainWindow);
        f.manager->showWindow(WindowType::ActivityPopup, toShowParam(ActivityPopupReason::HotkeyOrMenu));
        f.manager->showWindow(WindowType::About);
        f.manager->hideWindow(WindowType::About);
        QVERIFY(!f.manager->isWindowVisible(WindowType::About));
        f.manager->journal.clear();
        PN::Test::LogCapture log;
        f.manager->bringApplicationForward();
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Bringing application forward")});
        QCOMPARE(f.manager->journal, QStringList({QStringLiteral("window0 raise"), QStringLiteral("window1 raise")}));
        QCOMPARE(f.manager->delegate(), std::static_pointer_cast<CBasicWindowDelegate>(f.delegate));
    }

    void loginWindowFollowsAvailabilityAndKeepsTheAddress()
    {
        Fixture f;
        // One online sign-in makes the address known to the offline window.
        f.app.signIn();
        f.app.signOut();
        f.manager->showWindow(WindowType::Login);
        QPointer<QObject> online(f.object(WindowType::Login));
        QVERIFY(qobject_cast<CLoginDialog*>(online));

        f.setAvailable(false);
        QVERIFY(qobject_cast<COfflineLoginDialog*>(f.object(WindowType::Login)));
        QVERIFY(f.manager->isWindowVisible(WindowType::Login));
        QTRY_VERIFY(online.isNull());   // released once control returns to the event loop
        QCOMPARE(f.object(WindowType::Login)->findChild<CLoginDropDownList*>(QStringLiteral("c_offlineEmails"))->currentText(),
                 f.app.email);

        // The kind already matches: nothing changes.
        QObject* offline = f.object(WindowType::Login);
        f.manager->refreshLoginWindow();
        QCOMPARE(f.object(WindowType::Login), offline);

        f.setAvailable(true);
        QVERIFY(qobject_cast<CLoginDialog*>(f.object(WindowType::Login)));
        QVERIFY(f.manager->isWindowVisible(WindowType::Login));
        QCOMPARE(f.object(WindowType::Login)->findChild<CLoginLineEdit*>(QStringLiteral("m_regularEmail"))->text(), f.app.email);
        QCOMPARE(f.manager->created, 3);
    }

    // The server comes back while an offline sign-in's answer waits on the
    // database thread: the offline window is replaced, and the late refusal
    // reaches the session only.
    void offlineRefusalAfterTheWindowWasReplaced()
    {
        Fixture f;
        f.app.signIn();
        f.app.signOut();
        f.setAvailable(false);
        f.manager->showWindow(WindowType::Login);
        QPointer<QObject> offline(f.object(WindowType::Login));
        QVERIFY(qobject_cast<COfflineLoginDialog*>(offline));
        auto* password = offline->findChild<CLoginLineEdit*>()->findChild<QLineEdit*>();
        QTest::keyClicks(password, QStringLiteral("wrong"));

        auto user = f.app.manager->user();
        QSignalSpy messages(user.get(), &CUser::loginMessage);
        PN::Test::CDatabaseThreadHold hold(*f.app.manager->databaseManager());
        QVERIFY(hold.waitUntilHeld());
        auto* signIn = offline->findChild<QPushButton*>(QStringLiteral("c_signInButton"));
        QVERIFY(signIn->isEnabled());
        QTest::mouseClick(signIn, Qt::LeftButton);
        f.setAvailable(true);
        QVERIFY(qobject_cast<CLoginDialog*>(f.object(WindowType::Login)));
        QTRY_VERIFY(offline.isNull());
        QCOMPARE(messages.count(), 0);
        hold.release();

        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toBool(), false);
        QVERIFY(!user->isAuthenticated());
    }

    void swapWaitsForARunningSignIn()
    {
        Fixture f;
        f.manager->showWindow(WindowType::Login);
        QObject* online = f.object(WindowType::Login);
        SScriptedReply slowRefusal;
        slowRefusal.action = SScriptedReply::EAction::Respond;
        slowRefusal.response.status = 401;
        slowRefusal.delayMs = 1500;
        f.app.server.queueReply("POST", QStringLiteral("/sessions"), slowRefusal);
        auto user = f.app.manager->user();
        user->signIn(f.app.email, QStringLiteral("wrong"));
        QVERIFY(user->isAuthenticationInProgress());
        SScriptedReply drop;
        drop.action = SScriptedReply::EAction::DropConnection;
        f.app.server.setReply("GET", QStringLiteral("/ping"), drop);
        f.setAvailable(false);
        QCOMPARE(f.object(WindowType::Login), online);
        // The refusal ends the sign-in; then the window follows the availability.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<COfflineLoginDialog*>(f.object(WindowType::Login)), 20000);
    }

    void availabilityWithoutLoginWindowCreatesNothing()
    {
        Fixture f;
        f.setAvailable(false);
        QVERIFY(!f.manager->window(WindowType::Login));
        QCOMPARE(f.manager->created, 0);
    }

    void sessionExpiryOpensTheReloginPage()
    {
        Fixture f;
        f.app.signIn();
        QVERIFY(!f.manager->window(WindowType::Login));
        SScriptedReply refusal;
        refusal.action = SScriptedReply::EAction::Respond;
        refusal.response.status = 401;
        f.app.server.setReply("GET", QStringLiteral("/users/me"), refusal);
        QSignalSpy expired(f.app.manager->user().get(), &CUser::sessionExpired);
        f.app.manager->serverCommunicator()->sendRequest(new CGetUserRequest, 40000);
        QTRY_VERIFY_WITH_TIMEOUT(f.manager->isWindowVisible(WindowType::Login), 20000);
        auto* dialog = qobject_cast<CLoginDialog*>(f.object(WindowType::Login));
        QVERIFY(dialog);
        // A session opened by password has expired: reason 2.
        QCOMPARE(expired.size(), 1);
        QCOMPARE(expired.first().at(1).toBool(), false);
        QCOMPARE(dialog->reloginReason(), 2);
        // Made through the show sequence: delegate, init and announcement.
        QVERIFY(f.manager->journal.contains(QStringLiteral("windowCreated 3")));
        QCOMPARE(f.delegate->calls.count(QStringLiteral("initWindow")), 1);
    }

    void sessionExpiryLeavesTheOfflineWindowAlone()
    {
        Fixture f;
        f.setAvailable(false);
        f.manager->showWindow(WindowType::Login);
        QObject* offline = f.object(WindowType::Login);
        f.manager->onSessionExpired(f.app.email, false);
        QCOMPARE(f.object(WindowType::Login), offline);
        QVERIFY(qobject_cast<COfflineLoginDialog*>(offline));
    }

    void mergeWithoutOfflineDataOnlyWarns()
    {
        Fixture f;
        PN::Test::LogCapture log;
        f.manager->showMergeOfflineDataDialog();
        QCOMPARE(log.texts(), QStringList{QStringLiteral("There is no offline data. Ignoring merge request.")});
    }

    void mergeIntoANewProjectMovesTheOfflineDescriptions()
    {
        Fixture f;
        f.app.signIn();
        auto descriptions = f.app.manager->descriptionStorage();
        descriptions->addDescription(-1, QStringLiteral("Typed while offline"));
        auto projects = f.app.manager->projectList();
        QSignalSpy created(projects.get(), &CAbstractProjectList::projectCreated);
        f.manager->mergeOfflineProjectData({true, 0, QStringLiteral("Apollo")});
        QVERIFY(f.manager->isMergeToNewProjectPending());
        QVERIFY(created.wait(20000));
        const int projectId = created.first().at(0).toInt();
        QVERIFY(!f.manager->isMergeToNewProjectPending());
        QCOMPARE(descriptions->lastDescription(projectId), QStringLiteral("Typed while offline"));
        QVERIFY(descriptions->descriptions(-1).empty());
    }

    void mergeIntoAnExistingProjectAndAFailedCreation()
    {
        Fixture f;
        f.app.signIn();
        auto descriptions = f.app.manager->descriptionStorage();
        descriptions->addDescription(-1, QStringLiteral("Notes"));
        f.manager->mergeOfflineProjectData({false, 77, QStringLiteral("Gemini")});
        QCOMPARE(descriptions->lastDescription(77), QStringLiteral("Notes"));

        // A failed creation of the pending name gives the merge up.
        SScriptedReply failure;
        failure.action = SScriptedReply::EAction::Respond;
        failure.response.status = 422;
        failure.coverClientResends = true;
        f.app.server.setReply("POST", QStringLiteral("/projects"), failure);
        auto projects = f.app.manager->projectList();
        QSignalSpy failed(projects.get(), &CAbstractProjectList::createProjectFailed);
        f.manager->mergeOfflineProjectData({true, 0, QStringLiteral("Mercury")});
        QVERIFY(failed.wait(60000));
        QVERIFY(!f.manager->isMergeToNewProjectPending());
    }
};

QTEST_MAIN(TestWindowManagerSuite)
#include "test_window_manager.moc"
