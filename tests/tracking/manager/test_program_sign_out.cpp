// The real program signs out from its main window while it tracks, as a user
// clicks it: the stopped activity's end reaches the server before the session
// is deleted, nothing goes out with the session's token after that, and the
// sign-out still ends when the server does not answer or cannot be reached;
// the activity then stays unsynced in the database.
#include "TrackedProgram.h"
#include "ui/windows/ProgramWindows.h"
#include "ui/windows/main_window/SignOutPoint.h"

#include <QDateTime>
#include <QUrlQuery>

using namespace PN::Test;

namespace {

const QSize MainWindowSize(455, 593);
const QString TrackRoute = QStringLiteral("/activities/:activity_id/track");

enum class EServer { Answers, HoldsTheUpdate, Gone };

// A field of the request's form body (PUT, POST) or of its URL query.
bool hasField(const SRecordedRequest& request, const QString& key)
{
    const QUrlQuery body(QString::fromUtf8(request.body));
    return !request.query.queryItemValue(key).isEmpty() || !body.queryItemValue(key).isEmpty();
}

bool carriesToken(const SRecordedRequest& request)
{
    return hasField(request, QStringLiteral("access_token"));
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

private slots:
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
        QVERIFY(program.startTracking());
        QVERIFY(program.server.waitForRequests("POST", QStringLiteral("/projects/:project_id/activities"), 1, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(program.backend.activities().size(), 1, 30000);

        // The create is answered before the sign-out: the stop's update goes
        // out at once.
        QVERIFY(program.runner.waitForLog("Received API id", 30000));
        const ProgramWindows windows(program.runner.processId());
        SProgramWindow mainWindow;
        QVERIFY2(QTest::qWaitFor([&] { return (mainWindow = windows.find(MainWindowSize)).isValid(); }, 30000),
                 "the main window is not shown");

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

        // The pointer leaves the point first: a move there that moves nothing
        // would hold the synchronous click until xdotool gives up.
        ProgramWindows::xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        ProgramWindows::click(mainWindow, signOutPoint(MainWindowSize.height()));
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
            if (request.verb == "DELETE" && request.path == QLatin1String("/sessions/me") && deleted < 0)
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
};

QTEST_MAIN(TestProgramSignOut)
#include "test_program_sign_out.moc"
