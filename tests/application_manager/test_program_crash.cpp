// Crash reports of the real program: it is crashed by a signal and by a fault
// on a worker thread (a hook built only into test builds, acting only in test
// mode); a local multipart endpoint receives each report, and the minidump is
// read back with minidump_stackwalk.
#include "support/MinidumpReader.h"
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/FakeCrashEndpoint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using PN::Test::CProgramRunner;
using PN::Test::FakeApiBackend;
using PN::Test::FakeApiServer;
using PN::Test::FakeCrashEndpoint;
using PN::Test::SCrashReport;
using PN::Test::SProgramResult;

class TestProgramCrash : public QObject
{
    Q_OBJECT

private:
    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
    FakeCrashEndpoint m_endpoint;
    QTemporaryDir m_dir;

    void prepare(CProgramRunner& runner)
    {
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
        runner.setEnvironment(QStringLiteral("PN_BREAKPAD_URL"), m_endpoint.minidumpUrl().toString());
    }

    // The first report, once one arrived (empty after 20 s).
    SCrashReport receiveReport()
    {
        if (!QTest::qWaitFor([&] { return !m_endpoint.reports().isEmpty(); }, 20000))
            return {};
        return m_endpoint.reports().constFirst();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start());
        m_backend = std::make_unique<FakeApiBackend>(&m_server);
        QVERIFY(m_endpoint.start());
        QVERIFY2(!PN::Test::defaultStackwalkPath().isEmpty(), "minidump_stackwalk is missing");
    }

    void init()
    {
        m_endpoint.clearReports();
    }

    void crashIsReported_data()
    {
        QTest::addColumn<bool>("workerThread");
        QTest::newRow("SIGSEGV sent to the process") << false;
        QTest::newRow("fault on a worker thread") << true;
    }

    void crashIsReported()
    {
        QFETCH(bool, workerThread);
#ifdef PN_TEST_SANITIZED
        // Seen under ASan+UBSan only: the report goes out, then the faulting
        // thread ends and the process lives on. The normal build checks it.
        if (workerThread)
            QSKIP("the sanitizer runtime keeps the process alive after a worker thread's fault");
#endif
        CProgramRunner runner;
        prepare(runner);
        if (workerThread) {
            runner.setEnvironment(QStringLiteral("PN_TEENAGE_MUTANT_NINJA_TRACKER"), QStringLiteral("1"));
            runner.setEnvironment(QStringLiteral("PN_TEST_CRASH"), QStringLiteral("worker-thread"));
        }
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog("Event loop running"));
        if (!workerThread)
            runner.sendSignal(SIGSEGV);

        const SCrashReport report = receiveReport();
        QVERIFY2(report.wellFormed, "no well-formed crash report arrived");
        const SProgramResult result = runner.finish(15000);
        QVERIFY(result.finished);
        QVERIFY(result.crashed);
        // The console never shows the upload key.
        QVERIFY(result.standardOutput.contains(
            "Sending the crash report request to "
            + m_endpoint.minidumpUrl(QStringLiteral("42"), QStringLiteral("********")).toString().toUtf8()));
        QVERIFY(!(result.standardOutput + result.standardError).contains("0123456789abcdef0123456789abcdef"));

        QCOMPARE(report.verb, QByteArray("POST"));
        QCOMPARE(report.path, QStringLiteral("/api/42/minidump/"));
        QCOMPARE(report.query, QStringLiteral("sentry_key=0123456789abcdef0123456789abcdef"));

        const QMap<QByteArray, QByteArray> fields = report.fields();
        QCOMPARE(fields.keys(), (QList<QByteArray>{"app_inst_id", "build_host_user", "comments", "email", "os_type",
                                                   "prod", "user_id", "ver"}));
        QCOMPARE(fields.value("user_id"), QByteArray("0"));
        QCOMPARE(fields.value("email"), QByteArray());
        QCOMPARE(fields.value("comments"), QByteArray());
        QCOMPARE(fields.value("os_type"), QByteArray("debian"));
        QCOMPARE(fields.value("prod"), QByteArray("Pendulo"));
        QCOMPARE(fields.value("ver"), QByteArray("1.7.7.7583"));
        QCOMPARE(fields.value("app_inst_id").size(), 38);
        QVERIFY(fields.value("app_inst_id").startsWith('{'));

        const PN::Test::SMultipartPart* minidump = report.part("upload_file_minidump");
        QVERIFY(minidump);
        QVERIFY(!minidump->fileName.isEmpty());
        const QString dumpPath = m_dir.filePath(workerThread ? QStringLiteral("worker.dmp") : QStringLiteral("signal.dmp"));
        {
            QFile dump(dumpPath);
            QVERIFY(dump.open(QIODevice::WriteOnly));
            dump.write(minidump->data);
        }
        const PN::Test::SMinidumpSummary summary = PN::Test::readMinidump(dumpPath);
        QVERIFY2(summary.ok, qPrintable(summary.error));
        QVERIFY2(summary.crashReason.startsWith(QLatin1String("SIGSEGV")), summary.output.constData());
        QVERIFY(summary.modules.contains(QStringLiteral("pendulo")));
        QVERIFY(summary.threadCount > 1);
        if (workerThread) {
            // The faulting thread is not the main thread, and its stack is in the program.
            QVERIFY2(summary.crashedThread > 0, summary.output.constData());
            QVERIFY2(summary.crashedThreadModules.contains(QStringLiteral("pendulo")), summary.output.constData());
            QVERIFY(result.logText.contains("Test hook: crashing on a worker thread"));
        } else {
            QVERIFY(summary.crashedThread >= 0);
        }

        // The log copy is a gzip archive made in the private minidump directory.
        const PN::Test::SMultipartPart* log = report.part("log");
        QVERIFY(log);
        QVERIFY(log->data.startsWith("\x1f\x8b"));
        QCOMPARE(report.partNames().mid(0, 2), (QList<QByteArray>{"upload_file_minidump", "log"}));

        // Delivered: nothing of the report is left, in the private minidump
        // directory or elsewhere.
        const QDir minidumps(runner.dataDir() + QStringLiteral("/Pendulo/minidumps"));
        QTRY_COMPARE_WITH_TIMEOUT(minidumps.entryList(QDir::Files), QStringList(), 10000);
        QVERIFY(QDir(runner.tempDir()).entryList({QStringLiteral("*.dmp"), QStringLiteral("*.gz")}, QDir::Files).isEmpty());
    }

    // The crash callback allocates nothing: with the heap "corrupted" (every
    // allocation blocks from then on) the report still goes out.
    void heapCorruptionStillReports()
    {
#ifdef PN_TEST_SANITIZED
        QSKIP("AddressSanitizer's allocator replaces glibc's, whose corruption the shim plays");
#endif
        CProgramRunner runner;
        prepare(runner);
        runner.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(PN_HEAP_POISON_SHIM));
        runner.setEnvironment(QStringLiteral("PN_TEENAGE_MUTANT_NINJA_TRACKER"), QStringLiteral("1"));
        runner.setEnvironment(QStringLiteral("PN_TEST_CRASH"), QStringLiteral("heap-corruption"));
        QVERIFY(runner.start({}));
        const SCrashReport report = receiveReport();
        QVERIFY2(report.wellFormed, "no crash report arrived: the crashed process hung");
        const SProgramResult result = runner.finish(15000);
        QVERIFY(result.finished);
        QVERIFY(result.crashed);
        QVERIFY(result.standardError.contains("malloc(): corrupted top size"));
        QVERIFY(result.logText.contains("Test hook: corrupting the heap"));
        QVERIFY(report.part("upload_file_minidump"));
        QVERIFY(report.part("log"));
        QCOMPARE(report.fields().value("prod"), QByteArray("Pendulo"));
        QCOMPARE(report.fields().value("app_inst_id").size(), 38);
    }

    // An endpoint that takes the report and never answers: the crashed
    // process ends all the same while its upload waits for the answer (the
    // uploader's own limit is 60 s), and the next start is not blocked.
    void silentEndpointDoesNotHoldTheProgram()
    {
        m_endpoint.setStatus(0);
        CProgramRunner runner;
        prepare(runner);
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog("Event loop running"));
        QElapsedTimer sinceCrash;
        sinceCrash.start();
        runner.sendSignal(SIGSEGV);
        // Well inside the uploader's limit: a crashed process that waited for
        // its uploader would still be there. No tighter bound: in a sanitized
        // build, the sanitizer's vfork wrapper alone takes seconds when called
        // on the signal stack.
        const SProgramResult crashed = runner.finish(45000);
        const qint64 gone = sinceCrash.elapsed();
        QVERIFY2(crashed.finished, "the crashed process is still there");
        QVERIFY(crashed.crashed);
        qInfo("crashed process gone %lld ms after the signal", gone);
        QTRY_COMPARE_WITH_TIMEOUT(m_endpoint.reports().size(), 1, 20000);
        QVERIFY2(m_endpoint.heldRequests() == 1, "the upload did not outlive the crashed process");

        // The crashed run's log must not answer the wait for the next one.
        QVERIFY(QFile::rename(runner.logFilePath(), runner.logFilePath() + QStringLiteral(".crashed")));
        const SProgramResult next = [&] {
            if (!runner.start({}) || !runner.waitForLog("Event loop running"))
                return runner.finish(1000);
            runner.sendSignal(SIGTERM);
            return runner.finish(10000);
        }();
        m_endpoint.setStatus(200);
        QVERIFY2(next.finished && !next.crashed && next.exitCode == 0,
                 (next.standardError.right(2000) + "\n--- log:\n" + next.logText.right(3000)).constData());
        QVERIFY(next.logText.contains("Event loop running"));
    }

    // The hook needs the test mode as well as its own variable.
    void crashHookNeedsTestMode()
    {
        CProgramRunner runner;
        prepare(runner);
        runner.setEnvironment(QStringLiteral("PN_TEST_CRASH"), QStringLiteral("worker-thread"));
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog("Event loop running"));
        QTest::qWait(300);
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(10000);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(m_endpoint.reports().isEmpty());
        QVERIFY(!result.logText.contains("Test hook"));
    }
};

QTEST_GUILESS_MAIN(TestProgramCrash)
#include "test_program_crash.moc"
