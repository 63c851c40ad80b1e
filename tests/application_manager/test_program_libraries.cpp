// The real program maps no OpenGL driver, Mesa, LLVM or GStreamer library
// until the cameras are needed: not at the tour, not signed in while it takes
// screenshots only. Preferences list the cameras, and then Qt Multimedia's
// backend loads. Against plain HTTP servers no TLS library loads at all.
#include "support/CProgramRunner.h"
#include "support/FakeAnalyticsEndpoint.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/ProcessMemory.h"
#include "support/SignedInStart.h"

#include <QTest>

#include <csignal>
#include <memory>

using namespace PN::Test;

class TestProgramLibraries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noneAtTheTour();
    void noTlsWithPlainHttpServers();
    void noneWhileTakingScreenshotsUntilPreferencesListTheCameras();

private:
    void quit(CProgramRunner& runner)
    {
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(20000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
    }

    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
    int m_userId = 0;
    int m_projectId = 0;
};

void TestProgramLibraries::initTestCase()
{
    QVERIFY(m_server.start());
    m_backend = std::make_unique<FakeApiBackend>(&m_server);
    m_userId = m_backend->addUser(QStringLiteral("ada@example.org"), QStringLiteral("pw-1"));
    m_projectId = m_backend->addProject(QStringLiteral("Apollo"), m_userId);
}

void TestProgramLibraries::noneAtTheTour()
{
    CProgramRunner runner;
    runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
    QVERIFY(runner.start({}));
    QVERIFY(runner.waitForLog("Showing tour dialog", 30000));
    QVERIFY(runner.waitForLog("First window shown", 30000));
    // The server's answer to the first availability check comes after the window.
    QVERIFY(runner.waitForLog("Application is online", 30000));
    QCOMPARE(graphicsLibrariesMapped(runner.processId()), QStringList());
    quit(runner);
}

void TestProgramLibraries::noTlsWithPlainHttpServers()
{
    FakeAnalyticsEndpoint analytics;
    QVERIFY(analytics.start());
    CProgramRunner runner;
    runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
    runner.setEnvironment(QStringLiteral("PN_USAGE_ANALYTICS_URL"), analytics.baseUrl());
    QVERIFY(runner.start({}));
    QVERIFY(runner.waitForLog("Showing tour dialog", 30000));
    QVERIFY(runner.waitForLog("Application is online", 30000));
    // The launch event went out too: every request of the start has been made.
    QTRY_VERIFY_WITH_TIMEOUT(!analytics.events().isEmpty(), 10000);
    QCOMPARE(tlsLibrariesMapped(runner.processId()), QStringList());
    quit(runner);
}

void TestProgramLibraries::noneWhileTakingScreenshotsUntilPreferencesListTheCameras()
{
    CProgramRunner runner;
    runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
    runner.setEnvironment(QStringLiteral("PN_TRACKING_INTERVAL"), QStringLiteral("2"));
    rememberSignIn(runner, m_backend->issueToken(m_userId), false);
    FakeStatusNotifierWatcher watcher;
    QVERIFY(watcher.start());
    QVERIFY(startTracking(runner, watcher, QStringLiteral("Apollo"), m_projectId));
    // A snapshot is due with screenshots on and webcam shots off (the defaults).
    QVERIFY(runner.waitForLog("Final screenshot captured", 30000));
    QCOMPARE(graphicsLibrariesMapped(runner.processId()), QStringList());

    QVERIFY(clickTrayEntry(watcher, QStringLiteral("Preferences…")));
    QVERIFY(runner.waitForLog("Reading list of available cameras in the system", 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!graphicsLibrariesMapped(runner.processId()).filter(QStringLiteral("/plugins/multimedia/")).isEmpty(),
                             10000);
    // The program's main thread answers the menu only after the listing ended.
    // The suite keeps the machine's GStreamer plugins out: a desktop's device
    // providers would connect to its sound server and open Vulkan here.
    QVERIFY(watcher.menu().has_value());
    QCOMPARE(graphicsLibrariesMapped(runner.processId()).filter(QStringLiteral("/gstreamer-1.0/")), QStringList());
    quit(runner);
}

QTEST_MAIN(TestProgramLibraries)
#include "test_program_libraries.moc"
