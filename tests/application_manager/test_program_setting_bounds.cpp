// Absurd numbers in the settings file and in a project's requirements, through
// the real program signed in against the fake API server: an interval of 0,
// -1 or 0.001 minutes once sent an activity update every 200 ms. Each such
// value reads as its default with one warning, and tracking runs at the
// default interval. Tracking is started from the tray menu over D-Bus.
#include "core/settings/CSecretServiceStore.h"
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/SignedInStart.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

#include <csignal>

using namespace PN::Test;

// Each data row launches the program as a child process with bad values planted in its settings
// file or in its project's requirements, starts tracking from the tray, and judges the run by the
// requests the fake server recorded and by the log. The server and backend are shared by the rows,
// so a row adds its own user and project and clears the recorded requests before counting. Token,
// project and settings file must be in place before the start; the warnings and the rewritten file
// are checked after the exit.
class TestProgramSettingBounds : public QObject
{
    Q_OBJECT

    FakeApiServer m_server;
    // Declared after m_server and so destroyed before it, as it was given a pointer to that
    // server.
    std::unique_ptr<FakeApiBackend> m_backend;
    // Raised before use, so the rows sign in as ada1, ada2 and so on.
    int m_run = 0;

    int activityPuts() const
    {
        // Both routes are added up, so a flood on either one shows.
        return int(m_server.requests("PUT", QStringLiteral("/activities/:activity_id/track")).size()
                   + m_server.requests("PUT", QStringLiteral("/activities/:activity_id/images")).size());
    }

    static QByteArray log(const CProgramRunner& runner)
    {
        QFile file(runner.logFilePath());
        // An unreadable log comes back empty, so look for a line's absence only after waitForLog
        // has found another line.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // A failure here makes QtTest skip the test function for all rows.
        QVERIFY(m_server.start());
        m_backend = std::make_unique<FakeApiBackend>(&m_server);
    }

    void trackingRunsAtAnAllowedInterval_data()
    {
        QTest::addColumn<QByteArray>("settings");         // lines added to the settings file
        QTest::addColumn<int>("requiredInterval");        // the project's screenshots interval; 0: none
        QTest::addColumn<QByteArrayList>("warnings");     // each in the log exactly once

        // The quotes belong to the match: '0' is not found in a warning about '0.001'.
        const auto fileWarning = [](const char* key, const char* value) {
            return QByteArray("The settings file holds '") + value + "' for '" + key + "'";
        };
        QTest::newRow("interval 0") << QByteArray("tracking-interval=0\n") << 0
                                    << QByteArrayList{fileWarning("tracking-interval", "0")};
        QTest::newRow("interval -1") << QByteArray("tracking-interval=-1\n") << 0
                                     << QByteArrayList{fileWarning("tracking-interval", "-1")};
        QTest::newRow("interval 0.001") << QByteArray("tracking-interval=0.001\n") << 0
                                        << QByteArrayList{fileWarning("tracking-interval", "0.001")};
        // The largest 32-bit signed int still parses as a number, but turning it into seconds
        // would overflow an int.
        QTest::newRow("2147483647 everywhere")
            << QByteArray("tracking-interval=2147483647\nidle-timeout=2147483647\n"
                          "activity-description-interval=2147483647\nimage-reviewing-time=2147483647\n"
                          "proxy-port=2147483647\n")
            << 0
            << QByteArrayList{fileWarning("tracking-interval", "2147483647"), fileWarning("idle-timeout", "2147483647"),
                              fileWarning("activity-description-interval", "2147483647"),
                              fileWarning("image-reviewing-time", "2147483647"),
                              fileWarning("proxy-port", "2147483647")};
        // With no settings lines, the value comes in through the requirements alone and the file
        // check at the end is skipped.
        QTest::newRow("project requires 2147483647 minutes")
            << QByteArray() << 2147483647
            << QByteArrayList{"requires a screenshots interval of 2147483647 minutes"};
        QTest::newRow("project requires -1 minutes")
            << QByteArray() << -1 << QByteArrayList{"requires a screenshots interval of -1 minutes"};
    }

    void trackingRunsAtAnAllowedInterval()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, requiredInterval);
        QFETCH(QByteArrayList, warnings);

        // A user of its own per row, with this one project in the tray menu.
        const int userId = m_backend->addUser(QStringLiteral("ada%1@example.org").arg(++m_run), QStringLiteral("pw-1"));
        // Together with remember-me=true below, this token signs the program in without a dialog.
        QVERIFY(CSecretServiceStore().store(QStringLiteral("remembered-access-token"), QStringLiteral("Pendulo token"),
                                            m_backend->issueToken(userId)) == CAbstractSecretStore::Outcome::Done);
        const QString name = QStringLiteral("Apollo");
        QJsonObject requirements;
        if (requiredInterval != 0)
            requirements = {{QStringLiteral("screenshots"), true},
                            {QStringLiteral("screenshots_interval"), requiredInterval},
                            {QStringLiteral("manual_time_entry"), true}};
        const int projectId = m_backend->addProject(name, userId, requirements);

        CProgramRunner runner;
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
        runner.setEnvironment(QStringLiteral("PN_DISABLE_BREAKPAD"), QStringLiteral("1"));
        runner.setEnvironment(QStringLiteral("PN_DISABLE_SENDING_SETTINGS"), QStringLiteral("1"));
        const QString settingsPath = runner.configDir() + QStringLiteral("/Pendulo/settings.ini");
        QVERIFY(QDir().mkpath(QFileInfo(settingsPath).absolutePath()));
        {
            // The block's end closes the file, which flushes the buffered text before the program
            // starts.
            QFile file(settingsPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The row's lines come last and still fall under [General], whose keys QSettings reads
            // without a group prefix.
            file.write("[General]\nshow-tour=false\nremember-me=true\nactivity-description-on-tracking-start=false\n"
                       "activity-description-on-tracking-end=false\n"
                       + settings);
        }
        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog("Logged in, about to show main window", 60000));
        QVERIFY(watcher.waitForItem(30000));

        m_server.clearRequests();
        QVERIFY(PN::Test::clickTrayEntry(watcher, name));
        QVERIFY(runner.waitForLog(QStringLiteral("Tracking started (project id: %1)").arg(projectId).toUtf8(), 30000));

        // At the default interval of 15 minutes nothing is due for a while; an
        // interval of nothing sent an update every 200 ms.
        const bool flooded = QTest::qWaitFor([&] { return activityPuts() > 2; }, 3000);
        // At one update every 200 ms the third would come after about 600 ms and end the wait
        // early; up to two are tolerated.
        QVERIFY2(!flooded, qPrintable(QStringLiteral("%1 activity updates in 3 s").arg(activityPuts())));
        QVERIFY(!log(runner).contains("Making new snapshot at tracking interval"));

        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(30000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        // A count of exactly one fails on a missing warning as well as on a repeated one.
        for (const QByteArray& warning : std::as_const(warnings))
            QVERIFY2(result.logText.count(warning) == 1, warning.constData());
        if (!settings.isEmpty()) {
            // The defaults replaced them in the file too.
            const QSettings file(settingsPath, QSettings::IniFormat);
            // A key that was merely removed would read as 0 and fail too.
            QCOMPARE(file.value(QStringLiteral("tracking-interval")).toInt(), 15);
        }
    }
};

// The class has Q_OBJECT in a source file, so the .moc must be included below.
QTEST_MAIN(TestProgramSettingBounds)
#include "test_program_setting_bounds.moc"
