// The real program as the only client of its X server, as under a server
// started just for it (on a machine without a desktop) or in a kiosk session.
// An X server resets when its last client leaves and refuses connections while
// it does: nothing of the start may leave the server without a client before
// Qt's own connection is made, or the start fails on the display it checked.
#include "support/CPrivateXServer.h"
#include "support/CProgramRunner.h"
#include "support/FakeApiServer.h"

#include <QTest>

#include <csignal>

using PN::Test::CPrivateXServer;
using PN::Test::CProgramRunner;
using PN::Test::FakeApiServer;
using PN::Test::SProgramResult;

class TestProgramOnlyXClient : public QObject
{
    Q_OBJECT

    FakeApiServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    // A server that ends at its first reset instead of resetting: a start
    // that leaves it without a client for a moment, however short, finds no
    // display afterwards, where a resetting server would refuse it only if
    // the next connection came during the reset.
    void startsAsTheOnlyClient()
    {
        CProgramRunner runner;
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
        runner.setEnvironment(QStringLiteral("PN_DISABLE_BREAKPAD"), QStringLiteral("1"));
        CPrivateXServer display(CPrivateXServer::ELastClientLeaves::Ends);
        QVERIFY(display.start());
        runner.setEnvironment(QStringLiteral("DISPLAY"), display.display());
        QVERIFY(runner.start({}));
        const bool running = runner.waitForLog("Event loop running", 60000);
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(30000);
        const QByteArray what = "on " + display.display().toUtf8() + ":\n" + result.standardError.right(3000);
        QVERIFY2(running, what.constData());
        QVERIFY2(result.finished && !result.crashed, what.constData());
        QCOMPARE(result.exitCode, 0);
        // It was the only client: the server is gone with it.
        QVERIFY(display.waitForEnd());
    }
};

QTEST_GUILESS_MAIN(TestProgramOnlyXClient)
#include "test_program_only_x_client.moc"
