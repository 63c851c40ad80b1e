// The real program's session ended by the server while it tracks, and another
// person signs in on its re-login page (a shared machine): the first user's
// activity ends at that moment in that user's table and reaches the server
// under that user after their next sign-in; nothing of it goes on, resumes or
// is sent in the other session, which tracks its own projects at once. A
// sleep on the re-login page suspends tracking: a wake in the other user's
// session resumes nothing, the same user's sign-in resumes it.
#include "SignedOutTracking.h"
#include "support/DBusMocks.h"

using namespace PN::Test;

namespace {

const QString OtherEmail = QStringLiteral("grace@example.org");
const QString OtherPassword = QStringLiteral("cobol");
const QString OtherProject = QStringLiteral("Mercury");
const QString Login1 = QStringLiteral("org.freedesktop.login1");

QByteArray line(const char* text, int projectId)
{
    return QString::fromLatin1(text).arg(projectId).toUtf8();
}

const QByteArray AskedAtTheStop = "Showing update activity description dialog at tracking stop when description empty";

// A description asked for at the stop of an activity without one, as by
// default.
void askForADescriptionAtTheStop(const TrackedProgram& program)
{
    CSettingList settings(program.runner.configDir() + QStringLiteral("/Pendulo/settings.ini"));
    QVERIFY(loadSecretsAndWait(settings));
    settings.setting(PN::Core::Settings::ActivityDescriptionOnTrackingEnd)->setValue(true);
}

// Waits until the program's log holds the line count times.
bool waitForLogCount(const TrackedProgram& program, const QByteArray& text, qsizetype count, int timeoutMs = 30000)
{
    return QTest::qWaitFor([&] { return program.logText().count(text) >= count; }, timeoutMs);
}

// The same, or the log's last lines for the report.
bool waitForLogOrShowIt(const TrackedProgram& program, const QByteArray& text)
{
    if (waitForLogCount(program, text, 1))
        return true;
    const QList<QByteArray> lines = program.logText().split('\n');
    for (const QByteArray& logLine : lines.mid(qMax(0, int(lines.size()) - 60)))
        qInfo("%s", logLine.constData());
    return false;
}

// The tray menu's entries as "label (enabled, icon)", the separators left out.
QStringList trayEntries(FakeStatusNotifierWatcher& watcher)
{
    QStringList entries;
    const auto menu = watcher.menu();
    if (!menu)
        return entries;
    for (const DBusMenuEntry& item : *menu)
        if (item.isVisible() && !item.isSeparator())
            entries.append(QStringLiteral("%1 (%2%3)")
                               .arg(item.label(), item.isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                                    item.iconName().isEmpty() ? QString() : QStringLiteral(", ") + item.iconName()));
    return entries;
}

// The server's activities of one user, by project.
QList<int> serverProjectsOf(const TrackedProgram& program, int userId)
{
    QList<int> projects;
    for (const SFakeActivity& activity : program.backend.activities())
        if (activity.userId == userId)
            projects.append(activity.projectId);
    return projects;
}

// The first user's activity as the server has it now, in milliseconds.
qint64 serverMsOf(const TrackedProgram& program)
{
    for (const SServerTimes& activity : program.serverActivities())
        if (activity.userId == program.userId)
            return activity.end.isValid() ? durationMs(activity) : -1;
    return -1;
}

qint64 serverEndOf(const TrackedProgram& program)
{
    for (const SServerTimes& activity : program.serverActivities())
        if (activity.userId == program.userId)
            return activity.end.isValid() ? activity.end.toMSecsSinceEpoch() : -1;
    return -1;
}

// The program starts again in the same HOME with a new session of the first
// user, sends what its table holds, and quits.
void restartAsTheFirstUser(TrackedProgram& program, qint64 storedEndMs)
{
    rememberSignIn(program.runner, program.backend.issueToken(program.userId), false);
    QVERIFY(program.runner.start({}));
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(program.runner.logFilePath() + QStringLiteral(".old")); },
                            30000));
    QVERIFY(program.runner.waitForLog("Logged in, about to show main window", 60000));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(serverEndOf(program) - storedEndMs) < 1000, 60000);
    const SProgramResult result = program.quit();
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
}

} // namespace

class TestProgramAnotherUser : public QObject
{
    Q_OBJECT

    SReloginEdits m_edits;
    DBusMocks m_mocks;

private slots:
    void initTestCase()
    {
        // A system bus of the test's own, inherited by every program started:
        // logind's sleep and wake. First: the first use of the system bus in
        // this process fixes its address.
        QVERIFY(m_mocks.startSystemBus());
        QVERIFY(m_mocks.startMock(QDBusConnection::systemBus(), Login1,
                                  {QStringLiteral("--system"), QStringLiteral("--template"), QStringLiteral("logind")}));
        measureReloginEdits(&m_edits);
    }

    void anotherUserSignsInWhileTracking_data()
    {
        QTest::addColumn<bool>("sharedProject");
        QTest::newRow("the other account lacks the project") << false;
        QTest::newRow("a project both accounts hold") << true;
    }

    void anotherUserSignsInWhileTracking()
    {
        QFETCH(bool, sharedProject);
        SSignedOutTracking signedOut;
        TrackedProgram& program = signedOut.program;
        const int otherId = program.backend.addUser(OtherEmail, OtherPassword);
        const int otherProject = program.backend.addProject(OtherProject, otherId);
        if (sharedProject)
            program.backend.addMember(program.projectId, otherId);
        askForADescriptionAtTheStop(program);
        trackUntilSignedOut(signedOut);
        if (QTest::currentTestFailed())
            return;
        const qint64 serverBefore = serverMsOf(program);

        const qsizetype signIns = program.logText().count("Logged in successfully");
        QVERIFY(signInAsAnother(signedOut.login, m_edits, OtherEmail, OtherPassword));
        QVERIFY2(waitForLogCount(program, "Logged in successfully", signIns + 1), "the other user did not sign in");
        const qint64 atSignIn = signedOut.tracked.elapsed();
        QVERIFY2(program.runner.waitForLog(line("Tracking stopped (project id: %1)", program.projectId), 10000),
                 "the first user's tracking goes on in the other session");

        // The tray shows nothing tracked and offers the other user's project.
        QVERIFY(program.watcher.waitForItem(30000));
        const QString ownEntry = OtherProject + QStringLiteral(" (enabled, gtk-media-play)");
        QTRY_VERIFY_WITH_TIMEOUT(trayEntries(program.watcher).contains(ownEntry), 30000);
        const QStringList tray = trayEntries(program.watcher);
        qInfo("The tray after the other user's sign-in: %s", qPrintable(tray.join(QStringLiteral("; "))));
        QVERIFY(tray.filter(QStringLiteral("gtk-media-stop")).isEmpty());
        QVERIFY(tray.contains(QStringLiteral("Sign Out (enabled)")));
        // The other user tracks a project of their own from the tray.
        QVERIFY(clickTrayEntry(program.watcher, OtherProject));
        QVERIFY(waitForLogOrShowIt(program, line("Tracking started (project id: %1)", otherProject)));
        work(3000);
        QVERIFY(clickTrayEntry(program.watcher, OtherProject));
        QVERIFY(program.runner.waitForLog(line("Tracking stopped (project id: %1)", otherProject), 30000));
        QTRY_VERIFY_WITH_TIMEOUT(serverProjectsOf(program, otherId).size() == 1, 30000);
        const SProgramResult result = program.quit();
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);

        const QList<SStoredTimes> own = program.storedActivities();
        const QList<SStoredTimes> others = program.storedActivities(OtherEmail);
        qInfo("Signed in as another user after %lld ms tracked: the first user's row holds %lld ms, active=%d, the "
              "server %lld ms (%lld ms before); the other user's table holds %lld rows, the server %lld activities of "
              "theirs",
              atSignIn, own.isEmpty() ? -1 : durationMs(own.first()), own.isEmpty() ? -1 : int(own.first().active),
              serverMsOf(program), serverBefore, qint64(others.size()), qint64(serverProjectsOf(program, otherId).size()));
        QCOMPARE(own.size(), 1);
        QVERIFY(!own.first().active);
        QVERIFY2(qAbs(durationMs(own.first()) - atSignIn) <= 2000 + signedOut.startedAfter,
                 qPrintable(QString::number(durationMs(own.first()))));
        QCOMPARE(others.size(), 1);
        QCOMPARE(others.first().projectId, otherProject);
        QCOMPARE(serverProjectsOf(program, otherId), QList<int>{otherProject});
        QCOMPARE(serverProjectsOf(program, program.userId), QList<int>{program.projectId});
        // Not sent in the other session: the server has the first user's
        // activity as it had it before.
        QVERIFY(serverMsOf(program) <= serverBefore + 1000);
        // The other user is asked about their own activity only, at its stop.
        const qsizetype askedAt = result.logText.indexOf(AskedAtTheStop);
        const qsizetype ownStopAt = result.logText.indexOf(line("Tracking stopped (project id: %1)", otherProject));
        qInfo("The description of a stopped activity asked at log offset %lld; the other user's own stop at %lld",
              qint64(askedAt), qint64(ownStopAt));
        QVERIFY2(askedAt > ownStopAt, "the other user is asked about the first user's activity");

        restartAsTheFirstUser(program, own.first().end);
        qInfo("After the first user's next sign-in the server holds %lld ms", serverMsOf(program));
        QCOMPARE(serverProjectsOf(program, otherId), QList<int>{otherProject});
    }

    void wakeAfterASleepOnTheReloginPage_data()
    {
        QTest::addColumn<bool>("anotherUser");
        QTest::newRow("another user signs in, then sleeps and wakes") << true;
        QTest::newRow("the same user signs in") << false;
    }

    void wakeAfterASleepOnTheReloginPage()
    {
        QFETCH(bool, anotherUser);
        SSignedOutTracking signedOut;
        TrackedProgram& program = signedOut.program;
        const int otherId = program.backend.addUser(OtherEmail, OtherPassword);
        program.backend.addProject(OtherProject, otherId);
        trackUntilSignedOut(signedOut);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(DBusMocks::prepareForSleep(true));
        QVERIFY(program.runner.waitForLog(line("Tracking suspended (project id: %1)", program.projectId), 30000));
        const qint64 atSleep = signedOut.tracked.elapsed();
        QVERIFY(DBusMocks::prepareForSleep(false));
        QVERIFY(waitForLogCount(program, "The system woke up", 1));

        const qsizetype signIns = program.logText().count("Logged in successfully");
        if (anotherUser) {
            QVERIFY(signInAsAnother(signedOut.login, m_edits, OtherEmail, OtherPassword));
        } else {
            ProgramWindows::click(signedOut.login, m_edits.password);
            QVERIFY(ProgramWindows::typeAndReturn(signedOut.login, TrackedPassword));
        }
        QVERIFY(waitForLogCount(program, "Logged in successfully", signIns + 1));
        const QByteArray resumed = line("Tracking resumed (project id: %1)", program.projectId);
        if (anotherUser) {
            QVERIFY(DBusMocks::prepareForSleep(true));
            QVERIFY(DBusMocks::prepareForSleep(false));
            QVERIFY(waitForLogCount(program, "The system woke up", 2));
        } else {
            // Resumed at the sign-in, as a wake while signed in would have.
            QVERIFY(program.runner.waitForLog(resumed, 30000));
            work(2000);
            QVERIFY(clickTrayEntry(program.watcher, TrackedProgram::Project));
            QVERIFY(program.runner.waitForLog(line("Tracking stopped (project id: %1)", program.projectId), 30000));
        }
        const SProgramResult result = program.quit();
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);

        const QList<SStoredTimes> own = program.storedActivities();
        const QList<SStoredTimes> others = program.storedActivities(OtherEmail);
        qInfo("Slept after %lld ms tracked: the first user's rows %lld (the first %lld ms); resumed %lld times; the "
              "other user's table holds %lld rows, the server %lld activities of theirs",
              atSleep, qint64(own.size()), own.isEmpty() ? -1 : durationMs(own.first()),
              qint64(result.logText.count(resumed)), qint64(others.size()),
              qint64(serverProjectsOf(program, otherId).size()));
        QVERIFY(!own.isEmpty());
        QVERIFY(!own.first().active);
        QVERIFY2(qAbs(durationMs(own.first()) - atSleep) <= 2000 + signedOut.startedAfter,
                 qPrintable(QString::number(durationMs(own.first()))));
        if (anotherUser) {
            QCOMPARE(result.logText.count(resumed), 0);
            QCOMPARE(own.size(), 1);
            QVERIFY(others.isEmpty());
            QVERIFY(serverProjectsOf(program, otherId).isEmpty());
        } else {
            QCOMPARE(result.logText.count(resumed), 1);
            QCOMPARE(own.size(), 2);
            QVERIFY(!own.last().active);
            QCOMPARE(own.last().projectId, program.projectId);
        }
    }
};

QTEST_MAIN(TestProgramAnotherUser)
#include "test_program_another_user.moc"
