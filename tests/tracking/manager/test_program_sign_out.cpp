// The real program signs out from its main window while it tracks, as a user
// clicks it: the stopped activity's end reaches the server before the session
// is deleted, nothing goes out with the session's token after that, and the
// sign-out still ends when the server does not answer or cannot be reached;
// the activity then stays unsynced in the database. While the sign-out waits
// for that end, a second sign-out neither ends the session again nor takes the
// refusal of that for an expired session, and a quit still ends the session
// here: the next start does not try its token. A start from the tray while
// the sign-out waits for the server starts nothing.
#include "TrackedProgram.h"
#include "support/LoginDialogPages.h"
#include "support/SignOutClick.h"

#include <QDateTime>
#include <QUrlQuery>

#include <algorithm>
#include <csignal>

using namespace PN::Test;

namespace {

const QString TrackRoute = QStringLiteral("/activities/:activity_id/track");
const QString SessionRoute = QStringLiteral("/sessions/me");
const QByteArray WaitBeforeSignOut = "Waiting on final requests to finish before the sign-out";
const QByteArray ExpiredSession = "Failed to log in (not authorized)";

enum class EServer { Answers, HoldsTheUpdate, Gone };

// A field of the request's form body (PUT, POST) or of its URL query; empty
// when it has none.
QString fieldOf(const SRecordedRequest& request, const QString& key)
{
    const QString inQuery = request.query.queryItemValue(key);
    return inQuery.isEmpty() ? QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(key) : inQuery;
}

bool hasField(const SRecordedRequest& request, const QString& key)
{
    return !fieldOf(request, key).isEmpty();
}

QString tokenOf(const SRecordedRequest& request)
{
    return fieldOf(request, QStringLiteral("access_token"));
}

bool carriesToken(const SRecordedRequest& request)
{
    return !tokenOf(request).isEmpty();
}

// The program signed in and tracking, its activity created on the server,
// and its main window found.
void startSynced(TrackedProgram& program, SProgramWindow* mainWindow)
{
    QVERIFY(program.startTracking());
    QVERIFY(program.server.waitForRequests("POST", QStringLiteral("/projects/:project_id/activities"), 1, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(program.backend.activities().size(), 1, 30000);
    // The create is answered before the sign-out: the stop's update goes
    // out at once.
    QVERIFY(program.runner.waitForLog("Received API id", 30000));
    *mainWindow = ProgramWindows(program.runner.processId()).waitFor(MainWindowSize);
    QVERIFY2(mainWindow->isValid(), "the main window is not shown");
}

// Signs out while the server holds the stopped activity's update
// unanswered: the sign-out waits for it, up to its bound.
void signOutHeld(TrackedProgram& program, const SProgramWindow& mainWindow)
{
    program.server.setReply("PUT", TrackRoute, SScriptedReply::noAnswer());
    program.server.clearRequests();
    clickSignOut(mainWindow);
    QVERIFY(program.runner.waitForLog(WaitBeforeSignOut, 30000));
}

// Whether the tray menu shows an entry with this label that can be clicked.
bool trayOffers(FakeStatusNotifierWatcher& watcher, const QString& label)
{
    const auto menu = watcher.menu();
    return menu && std::any_of(menu->cbegin(), menu->cend(), [&label](const DBusMenuEntry& entry) {
               return entry.label() == label && entry.isVisible() && entry.isEnabled();
           });
}

// The sign-out began waiting for the stopped activity's end and has not yet
// ended the session, neither with the server nor here.
bool signOutWaits(const QByteArray& log)
{
    return log.contains(WaitBeforeSignOut) && !log.contains("Logging out") && !log.contains("Offline log out")
        && !log.contains("Showing login dialog after logout");
}

// Where the log has its n-th line with this text (from 1); -1 when it has
// fewer.
qsizetype nthLine(const QByteArray& log, const QByteArray& text, int n)
{
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        if ((at = log.indexOf(text, at + 1)) < 0)
            return -1;
    }
    return at;
}

// The login window once it is shown, and the page it shows.
ELoginPage shownLoginPage(const TrackedProgram& program, const LoginDialogPages& pages)
{
    const SProgramWindow login = ProgramWindows(program.runner.processId()).waitFor(LoginDialogSize);
    if (!login.isValid()) {
        qWarning("the login window is not shown");
        return ELoginPage::Unknown;
    }
    return pages.waitForPage(login);
}

// When the program logged the first line with this text.
QDateTime loggedAt(const QByteArray& log, const QByteArray& text)
{
    const qsizetype at = log.indexOf(text);
    const qsizetype lineStart = log.lastIndexOf('\n', at) + 1;
    if (at < 0 || log.at(lineStart) != '[')
        return {};
    const QByteArray stamp = log.mid(lineStart + 1, log.indexOf(']', lineStart) - lineStart - 1);
    return QDateTime::fromString(QString::fromLatin1(stamp), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The end the server holds from the activity's updates; invalid when none came.
QDateTime updatedEnd(const TrackedProgram& program)
{
    const auto activities = program.backend.activities();
    if (activities.size() != 1)
        return {};
    return QDateTime::fromString(FakeApiBackend::field(activities.first().lastUpdate, QStringLiteral("end_time")),
                                 Qt::ISODate);
}

} // namespace

class TestProgramSignOut : public QObject
{
    Q_OBJECT

private:
    LoginDialogPages m_loginPages;

private slots:
    void initTestCase()
    {
        m_loginPages.measure();
    }

    void signOutWhileTracking_data()
    {
        QTest::addColumn<EServer>("server");
        QTest::newRow("server answers") << EServer::Answers;
        QTest::newRow("server holds the update unanswered") << EServer::HoldsTheUpdate;
        QTest::newRow("server out of reach") << EServer::Gone;
    }

    void signOutWhileTracking()
    {
        QFETCH(EServer, server);
        TrackedProgram program;
        SProgramWindow mainWindow;
        startSynced(program, &mainWindow);
        if (QTest::currentTestFailed())
            return;

        QByteArray signedOut = "Logged out successfully";
        if (server == EServer::HoldsTheUpdate) {
            program.server.setReply("PUT", TrackRoute, SScriptedReply::noAnswer());
        } else if (server == EServer::Gone) {
            program.server.setReply("*", QStringLiteral("/*"), SScriptedReply::dropConnection());
            // The next ping finds it gone: the sign-out is then a local one.
            QVERIFY(program.runner.waitForLog("Application is offline", 60000));
            signedOut = "Offline log out executed";
        }
        program.server.clearRequests();

        clickSignOut(mainWindow);
        QVERIFY(program.runner.waitForLog(signedOut, 30000));
        // The click's first effect is the stop of tracking.
        const QByteArray log = program.logText();
        qInfo("From the click to \"%s\": %lld ms", signedOut.constData(),
              loggedAt(log, "Tracking stop requested").msecsTo(loggedAt(log, signedOut)));
        QVERIFY(program.runner.waitForLog("Showing login dialog after logout", 30000));
        QVERIFY(program.logText().contains(
            QStringLiteral("Tracking stopped (project id: %1)").arg(program.projectId).toUtf8()));

        const QList<SRecordedRequest> requests = program.server.requests();
        qsizetype deleted = -1;
        qsizetype endSent = -1;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const SRecordedRequest& request = requests[i];
            if (request.verb == "DELETE" && request.path == SessionRoute && deleted < 0)
                deleted = i;
            if (request.verb == "PUT" && request.route == TrackRoute && !request.resendOfDropped
                && hasField(request, QStringLiteral("end_time")))
                endSent = i;
        }
        qInfo("An update with the end reached the server %s the session's deletion; the server holds the end: %s",
              endSent < 0 ? "neither before nor after" : deleted < 0 || endSent < deleted ? "before" : "after",
              updatedEnd(program).isValid() ? "yes" : "no");
        if (server == EServer::Gone) {
            QCOMPARE(deleted, qsizetype(-1));
        } else {
            QVERIFY2(endSent >= 0, "no update with the activity's end reached the server");
            QVERIFY(deleted >= 0);
            QVERIFY2(endSent < deleted, "the session was deleted before the activity's end was sent");
            for (qsizetype i = deleted + 1; i < requests.size(); ++i)
                QVERIFY2(!carriesToken(requests[i]),
                         qPrintable(QStringLiteral("%1 %2 went out with the token after the session was deleted")
                                        .arg(QString::fromLatin1(requests[i].verb), requests[i].path)));
        }
        if (server == EServer::HoldsTheUpdate) {
            // The wait ended at its bound, not at the request's own time-out:
            // the update was still unanswered when the session was deleted.
            QVERIFY(program.logText().contains("Some sent requests remained unconfirmed, but the time is out"));
        }

        const SProgramResult result = program.quit();
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);

        // The database file is read once the program is gone.
        const QList<SStoredTimes> stored = program.storedActivities();
        QCOMPARE(stored.size(), 1);
        QVERIFY(!stored.first().active);
        QCOMPARE(program.backend.activities().size(), 1);
        if (server == EServer::Answers) {
            QVERIFY(updatedEnd(program).isValid());
            const qint64 sentEnd = updatedEnd(program).toMSecsSinceEpoch();
            QVERIFY2(qAbs(sentEnd - stored.first().end) < 1000,
                     qPrintable(QStringLiteral("sent end %1, stored end %2").arg(sentEnd).arg(stored.first().end)));
            QCOMPARE(program.unsyncedRows(), 0);
        } else {
            // Not confirmed: the row is sent again at the next sign-in.
            QVERIFY(!updatedEnd(program).isValid());
            QCOMPARE(program.unsyncedRows(), 1);
        }
    }

    // The user signs out again while the first sign-out waits for the
    // server to take the stopped activity's end (the icon stays enabled; the
    // tray menu offers Sign Out again once tracking stopped).
    void secondSignOutDuringTheWait_data()
    {
        QTest::addColumn<bool>("fromTray");
        QTest::addColumn<bool>("endAnsweredLate");
        QTest::newRow("again on the main window's icon") << false << false;
        QTest::newRow("again from the tray menu") << true << false;
        // A refusal of a second end of the session then comes first.
        QTest::newRow("again on the icon, the session's end answered late") << false << true;
    }

    void secondSignOutDuringTheWait()
    {
        QFETCH(bool, fromTray);
        QFETCH(bool, endAnsweredLate);
        // What the program logs for the second click, and how many such lines
        // the two clicks make.
        const QByteArray clickLine = fromTray ? "UI Control Interacted, type: Shortcut, title: Log Out"
                                              : "UI Control Interacted, type: Button, title: Sign Out";
        const int clickLines = fromTray ? 1 : 2;
        TrackedProgram program;
        SProgramWindow mainWindow;
        startSynced(program, &mainWindow);
        if (QTest::currentTestFailed())
            return;
        if (endAnsweredLate) {
            // The server ends the session as the request comes and answers
            // 1.5 s later.
            program.server.queueReply("DELETE", SessionRoute,
                                      SScriptedReply::respond(SFakeResponse::json(QJsonObject()), 1500));
            QObject::connect(&program.server, &FakeApiServer::requestReceived, &program.server,
                             [&program](const SRecordedRequest& request) {
                                 if (request.verb == "DELETE" && request.path == SessionRoute)
                                     program.backend.revokeTokens(program.userId);
                             });
        }
        signOutHeld(program, mainWindow);
        if (QTest::currentTestFailed())
            return;
        if (fromTray)
            QVERIFY(clickTrayEntry(program.watcher, QStringLiteral("Sign Out")));
        else
            clickSignOut(mainWindow);
        // The program handled the second click while the first sign-out
        // still waited, whatever it made of it.
        QByteArray log;
        QVERIFY2(QTest::qWaitFor([&] { return nthLine(log = program.logText(), clickLine, clickLines) >= 0; }, 30000),
                 "the second click did not reach the program");
        const qsizetype sessionEnded = log.indexOf("Logging out");
        QVERIFY2(sessionEnded < 0 || nthLine(log, clickLine, clickLines) < sessionEnded,
                 "the second sign-out came only after the first one's wait");

        QVERIFY(program.runner.waitForLog("Showing login dialog after logout", 30000));
        const ELoginPage page = shownLoginPage(program, m_loginPages);
        const SProgramResult result = program.quit();
        const qsizetype deletes = program.server.requests("DELETE", SessionRoute).size();
        qInfo("Two sign-outs during the wait: %lld DELETE %s, \"Logging out\" logged %lld times, \"%s\" %s, the "
              "login window shows %s",
              deletes, qPrintable(SessionRoute), result.logText.count("Logging out"), ExpiredSession.constData(),
              result.logText.contains(ExpiredSession) ? "logged" : "not logged", loginPageName(page));
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(deletes, qsizetype(1));
        QVERIFY2(result.logText.count(WaitBeforeSignOut) == 1, "the second sign-out waited once more");
        QVERIFY2(!result.logText.contains(ExpiredSession),
                 "the refusal of a second end of the session was taken for an expired session");
        QVERIFY2(page == ELoginPage::SignIn, loginPageName(page));
    }

    // Signed in, not tracking: the tray's Sign Out while the server answers
    // the session's end 8 s late. The tray menu still lists the projects
    // meanwhile; a click on one starts nothing, so once the sign-out is over
    // nothing tracks, and the server holds no activity of the signed-out user.
    void startFromTheTrayWhileTheSignOutWaits()
    {
        TrackedProgram program;
        QVERIFY(program.runner.start({}));
        QVERIFY(program.runner.waitForLog("Logged in, about to show main window", 60000));
        QVERIFY(program.watcher.waitForItem(30000));
        // The user's projects are in the menu before the sign-out.
        QVERIFY2(QTest::qWaitFor([&program] { return trayOffers(program.watcher, TrackedProgram::Project); }, 30000),
                 "the tray menu never listed the project");
        program.server.setReply("DELETE", SessionRoute, SScriptedReply::handle(8000));
        program.server.clearRequests();

        QVERIFY(clickTrayEntry(program.watcher, QStringLiteral("Sign Out")));
        QVERIFY(program.server.waitForRequests("DELETE", SessionRoute, 1, 30000));
        QVERIFY(clickTrayEntry(program.watcher, TrackedProgram::Project));
        const QByteArray startClick = "UI Control Interacted, type: Shortcut, title: Menu Item Start Tracking";
        QVERIFY(program.runner.waitForLog(startClick, 30000));
        QVERIFY(program.runner.waitForLog("Showing login dialog after logout", 30000));
        const auto offersSignIn = [&program] { return trayOffers(program.watcher, QStringLiteral("Sign In…")); };
        QVERIFY2(QTest::qWaitFor(offersSignIn, 30000), "the tray menu does not offer to sign in after the sign-out");
        const QByteArray log = program.logText();
        QVERIFY2(log.indexOf(startClick) < log.indexOf("Logged out successfully"),
                 "the click on the project came only after the sign-out's wait");
        const qsizetype created =
            program.server.requests("POST", QStringLiteral("/projects/:project_id/activities")).size();
        qInfo("A start %lld ms before the sign-out completed: tracking %s, %lld activity created on the server",
              loggedAt(log, startClick).msecsTo(loggedAt(log, "Logged out successfully")),
              log.contains("Tracking started") ? "started" : "not started", created);
        QVERIFY2(!log.contains("Tracking started"), "tracking started while the sign-out waited");
        QVERIFY(log.contains("Tracking not started: the user is signing out"));
        QCOMPARE(created, qsizetype(0));
        QVERIFY(program.backend.activities().isEmpty());

        const SProgramResult result = program.quit();
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(program.storedActivities().isEmpty());
    }

    // The program quits while its sign-out waits: the sign-out ends here
    // before the program does, and the next start does not try the token.
    void quitDuringTheWait_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("hang-up") << int(SIGHUP);
        QTest::newRow("terminate") << int(SIGTERM);
    }

    void quitDuringTheWait()
    {
        QFETCH(int, signalNumber);
        TrackedProgram program;
        SProgramWindow mainWindow;
        startSynced(program, &mainWindow);
        if (QTest::currentTestFailed())
            return;
        const QList<SRecordedRequest> signedIn = program.server.requests();
        const auto withToken = std::find_if(signedIn.cbegin(), signedIn.cend(), carriesToken);
        QVERIFY(withToken != signedIn.cend());
        const QString token = tokenOf(*withToken);
        signOutHeld(program, mainWindow);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(signOutWaits(program.logText()), "the sign-out's wait was over before the quit");
        program.runner.sendSignal(signalNumber);
        const SProgramResult result = program.runner.finish(30000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        // Read before the next start, which may forget a refused token itself.
        const std::optional<QString> remembered = rememberedToken(program.runner);
        QVERIFY2(remembered, "the secret store did not answer");

        program.server.clearReplies("PUT", TrackRoute);
        program.server.clearRequests();
        QVERIFY(program.runner.start({}));
        // A remembered token is tried as soon as the secret store answers; it
        // was asked before the first window, and the first ping goes out once
        // that window is shown.
        QVERIFY(program.server.waitForRequests("GET", QStringLiteral("/ping"), 1, 60000));
        const ELoginPage page = shownLoginPage(program, m_loginPages);
        const SProgramResult again = program.quit();
        const QList<SRecordedRequest> checks = program.server.requests("GET", QStringLiteral("/users/me"));
        const auto carriesOldToken = [&token](const SRecordedRequest& request) { return tokenOf(request) == token; };
        const qsizetype withOldToken = std::count_if(checks.cbegin(), checks.cend(), carriesOldToken);
        qInfo("Quit during the sign-out's wait: the token %s remembered; the next start sent %lld GET /users/me with "
              "it and shows %s",
              remembered->isEmpty() ? "is no longer" : *remembered == token ? "is still" : "another one is",
              withOldToken, loginPageName(page));
        QVERIFY2(remembered->isEmpty(), "the ended session's token is still remembered");
        QCOMPARE(withOldToken, qsizetype(0));
        QVERIFY2(page == ELoginPage::SignIn, loginPageName(page));
        QVERIFY(again.finished);
        QCOMPARE(again.exitCode, 0);
    }
};

QTEST_MAIN(TestProgramSignOut)
#include "test_program_sign_out.moc"
