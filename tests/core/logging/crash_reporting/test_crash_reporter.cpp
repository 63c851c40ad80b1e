/*
 * Crashes a helper program on purpose and checks the report that reaches an HTTP endpoint inside
 * the test process, down to the form fields, the log archive and the minidump. crash() drives
 * these tests: it starts the helper with the environment from helperEnvironment(), which points it
 * at the endpoint, and gathers its output in an SCrashRun. The endpoint runs on the test's own
 * thread, so every wait for a report has to keep the event loop going. The other tests stay in
 * this process and check which reporter is chosen, which upload URL applies and how the private
 * directory is prepared.
 */
#include "support/MinidumpReader.h"
#include "build_config.h"
#include "core/logging/crash_reporting/CBreakpadCrashReporter_Lin.h"
#include "core/logging/crash_reporting/CMockCrashReporter.h"
#include "core/logging/crash_reporting/CrashReporterFactory.h"
#include "core/logging/crash_reporting/MinidumpDirectory.h"
#include "support/FakeCrashEndpoint.h"
#include "core/logging/log_files/LogFilesTestHelpers.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using PN::Test::FakeCrashEndpoint;
using PN::Test::SCrashReport;

namespace {

// Permission bits of a path, or -1 when stat fails, which equals no real mode. The mask drops the
// file type: a directory with st_mode 040700 gives 0700.
int modeBits(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// Restores an environment variable when the scope ends.
class CScopedEnvironment
{
public:
    // Takes the snapshot on construction, so it must be created before the variable is changed.
    // Whether the variable was set is stored separately, because qgetenv returns an empty array
    // both for an unset and for an empty variable.
    explicit CScopedEnvironment(const char* name)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
    }
    ~CScopedEnvironment()
    {
        if (m_wasSet)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* m_name;
    bool m_wasSet;
    QByteArray m_value;
};

// The defaults describe a run that never got going. The exit status and standard error are filled
// in only when ended is true, that is, when the helper stopped before the deadline without being
// killed.
struct SCrashRun
{
    bool ready = false;
    bool ended = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QByteArray standardOutput;
    QByteArray standardError;
    // Stays empty when the helper prints no directory line, as with the mock reporter.
    QString minidumpDirectory;
};

} // namespace

class TestCrashReporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void createCrashReporter_data();
    void createCrashReporter();
    void uploadUrl_data();
    void uploadUrl();
    void privateDirectory_data();
    void privateDirectory();

    void crashIsReported_data();
    void crashIsReported();
    void disabledReporterSendsNothing();
    void unsentReportIsKeptAndRetried();

private:
    // Runs the helper until it has crashed, serving the endpoint meanwhile.
    SCrashRun crash(const QString& mode, const QStringList& options, const QProcessEnvironment& environment,
                    bool expectReport = true);
    QProcessEnvironment helperEnvironment() const;

    // Shared by all tests. init() clears its reports but not its status, so a test that changes
    // the status has to set it back.
    FakeCrashEndpoint m_endpoint;
    QTemporaryDir m_temporary;
};

void TestCrashReporter::initTestCase()
{
    QVERIFY(m_endpoint.start());
    QVERIFY(m_temporary.isValid());
    // Checked up front, so a missing tool stops the run with a clear hint before any crash is
    // staged.
    QVERIFY2(QFileInfo(PN::Test::defaultStackwalkPath()).isExecutable(),
             "minidump_stackwalk is missing: run scripts/install-deps");
}

void TestCrashReporter::init()
{
    m_endpoint.clearReports();
}

// Only the word "yes", in any letter case, selects the mock. Other common ways to say yes, and
// even "yes" with a trailing blank, leave the real reporter on.
void TestCrashReporter::createCrashReporter_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("mock");

    QTest::newRow("YES") << true << QByteArray("YES") << true;
    QTest::newRow("yes") << true << QByteArray("yes") << true;
    QTest::newRow("Yes") << true << QByteArray("Yes") << true;
    QTest::newRow("true") << true << QByteArray("true") << false;
    QTest::newRow("1") << true << QByteArray("1") << false;
    QTest::newRow("on") << true << QByteArray("on") << false;
    QTest::newRow("yes with blank") << true << QByteArray("yes ") << false;
    QTest::newRow("empty") << true << QByteArray() << false;
    QTest::newRow("unset") << false << QByteArray() << false;
}

void TestCrashReporter::createCrashReporter()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(bool, mock);

    // Created before the variable changes. Its destructor also runs when a failing check returns
    // early, so later rows see the old environment.
    const CScopedEnvironment restore("PN_DISABLE_BREAKPAD");
    if (set)
        qputenv("PN_DISABLE_BREAKPAD", value);
    else
        qunsetenv("PN_DISABLE_BREAKPAD");

    const std::shared_ptr<CAbstractCrashReporter> reporter = PN::CrashReporting::createCrashReporter();
    QVERIFY(reporter);
    // The two casts together show that the reporter is exactly the expected one of the two kinds.
    QCOMPARE(dynamic_cast<CMockCrashReporter*>(reporter.get()) != nullptr, mock);
    QCOMPARE(dynamic_cast<CBreakpadCrashReporter_Lin*>(reporter.get()) != nullptr, !mock);
    if (mock) {
        // The mock ignores the URL it is given and reports a fixed placeholder.
        reporter->init(QStringLiteral("https://crash.example/api/1/minidump/"));
        QCOMPARE(reporter->uploadUrl(), QStringLiteral("<mock reporter URL>"));
    }
}

void TestCrashReporter::uploadUrl_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("set") << true << QByteArray("http://127.0.0.1:9/api/7/minidump/?sentry_key=k")
                         << QStringLiteral("http://127.0.0.1:9/api/7/minidump/?sentry_key=k");
    // The bytes C3 A9 are UTF-8 for é, so the value must be decoded as UTF-8.
    QTest::newRow("UTF-8") << true << QByteArray("http://h\xc3\xa9.example/") << QStringLiteral(u"http://hé.example/");
    // A variable that is set but empty counts as an answer and gives an empty URL. Only an unset
    // one falls back to the URL built in.
    QTest::newRow("set empty") << true << QByteArray() << QString();
    QTest::newRow("unset") << false << QByteArray() << QStringLiteral(PN_BUILD_BREAKPAD_URL);
}

void TestCrashReporter::uploadUrl()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);

    const CScopedEnvironment restore("PN_BREAKPAD_URL");
    if (set)
        qputenv("PN_BREAKPAD_URL", value);
    else
        qunsetenv("PN_BREAKPAD_URL");
    QCOMPARE(PN::CrashReporting::crashReportUploadUrl(), expected);
}

void TestCrashReporter::privateDirectory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing nested") << QStringLiteral("missing");
    QTest::newRow("existing, open to all") << QStringLiteral("open");
    QTest::newRow("a regular file") << QStringLiteral("file");
}

void TestCrashReporter::privateDirectory()
{
    QFETCH(QString, kind);

    // The kind is part of the path, so the rows do not share a directory: "open" works on
    // open/deeper/minidumps below the temporary directory.
    const QString path = m_temporary.filePath(kind + QStringLiteral("/deeper/minidumps"));
    if (kind == QLatin1String("open")) {
        QVERIFY(QDir().mkpath(path));
        // Set explicitly because the umask limits the mode that mkpath gives. The directory starts
        // at 0777 and has to come back as 0700.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
    } else if (kind == QLatin1String("file")) {
        // Creates the parents only, so that the last part of the path can be a regular file.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a directory");
    }

    const QString prepared = PN::CrashReporting::preparePrivateDirectory(path);
    QVERIFY(!prepared.isEmpty());
    QVERIFY(QFileInfo(prepared).isDir());
    QCOMPARE(modeBits(prepared), 0700);
    if (kind == QLatin1String("file")) {
        // A private directory of its own under the temporary directory.
        QVERIFY(prepared != path);
        QVERIFY(prepared.startsWith(QDir::tempPath() + QLatin1Char('/')));
        // The file in the way must be left alone.
        QVERIFY(QFileInfo(path).isFile());
        // The replacement was not made at the requested path, so the test removes it itself.
        QDir(prepared).removeRecursively();
    } else {
        QCOMPARE(prepared, path);
    }
}

QProcessEnvironment TestCrashReporter::helperEnvironment() const
{
    // Starts from the test's own environment, so XDG_DATA_HOME reaches the helper with the value
    // that crashIsReported uses for the expected directory.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A setting in the developer's shell would otherwise swap in the mock, and no report would
    // arrive.
    environment.remove(QStringLiteral("PN_DISABLE_BREAKPAD"));
    environment.insert(QStringLiteral("PN_BREAKPAD_URL"), m_endpoint.minidumpUrl().toString());
    return environment;
}

SCrashRun TestCrashReporter::crash(const QString& mode, const QStringList& options,
                                   const QProcessEnvironment& environment, bool expectReport)
{
    SCrashRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PN_CRASH_HELPER_PATH), QStringList{mode} + options);
    // Returns with ready and ended false, which the callers' first check turns into a failure.
    if (!process.waitForStarted(10000))
        return run;

    // The endpoint lives on this thread: keep its events flowing while waiting.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        run.standardOutput += process.readAllStandardOutput();
        // Searches the output gathered so far, since the word can arrive in pieces. The ready flag
        // makes sure that the signal is sent only once.
        if (!run.ready && run.standardOutput.contains("ready\n")) {
            run.ready = true;
            // The "thread" mode crashes by itself right after printing "ready"; only "signal"
            // needs a push.
            if (mode == QLatin1String("signal"))
                ::kill(pid_t(process.processId()), SIGSEGV);
        }
        // Runs the event loop, which serves the endpoint and also updates the process state tested
        // by the loop.
        QTest::qWait(10);
    }
    // The deadline passed. The helper is killed and ended stays false, so this kill is not
    // mistaken for the expected crash.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.ended = true;
    run.exitStatus = process.exitStatus();
    run.standardOutput += process.readAllStandardOutput();
    // Looked up again in the complete output: in "thread" mode the helper may be gone before the
    // loop has read the word.
    run.ready = run.standardOutput.contains("ready\n");
    run.standardError = process.readAllStandardError();
    for (const QByteArray& line : run.standardOutput.split('\n')) {
        // The prefix is 20 characters long with its blank, so mid(20) leaves just the path.
        if (line.startsWith("minidump-directory: "))
            run.minidumpDirectory = QString::fromUtf8(line.mid(20));
    }
    // The uploader sends the report after the crashed process ended.
    if (expectReport)
        (void)QTest::qWaitFor([this] { return !m_endpoint.reports().isEmpty(); }, 20000);
    // The result of the wait is dropped on purpose: a report that did not arrive shows up as a
    // wrong count in the caller.
    return run;
}

void TestCrashReporter::crashIsReported_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("userId");
    QTest::addColumn<QByteArray>("email");
    QTest::addColumn<QByteArray>("installationId");
    QTest::addColumn<bool>("withLog");

    const QString uuid = QStringLiteral("{6f1c2a9e-3b7d-4e58-9a10-2c4f8e7b5d31}");
    // Without a user the report still carries the user id "0" and an empty e-mail.
    QTest::newRow("SIGSEGV sent, before sign-in")
        << QStringLiteral("signal") << QStringList() << QByteArray("0") << QByteArray() << QByteArray() << false;
    QTest::newRow("worker thread, signed in")
        << QStringLiteral("thread")
        << QStringList{QStringLiteral("--installation-id"), uuid, QStringLiteral("--user"), QStringLiteral("1234"),
                       QStringLiteral("ann@example.com"), QStringLiteral("--log")}
        << QByteArray("1234") << QByteArray("ann@example.com") << uuid.toUtf8() << true;
    // The second --user, with id 0 and no e-mail, replaces user 77. The report must show the state
    // at the time of the crash and nothing of the earlier user.
    QTest::newRow("SIGSEGV sent, signed out again")
        << QStringLiteral("signal")
        << QStringList{QStringLiteral("--user"), QStringLiteral("77"), QStringLiteral("bob@example.com"),
                       QStringLiteral("--user"), QStringLiteral("0"), QString(), QStringLiteral("--log")}
        << QByteArray("0") << QByteArray() << QByteArray() << true;
    // The negative id is passed on as it is, and the e-mail arrives as UTF-8.
    QTest::newRow("worker thread, negative id, non-ASCII e-mail")
        << QStringLiteral("thread")
        << QStringList{QStringLiteral("--user"), QStringLiteral("-5"), QStringLiteral(u"zoë@example.com")}
        << QByteArray("-5") << QStringLiteral(u"zoë@example.com").toUtf8() << QByteArray() << false;
}

void TestCrashReporter::crashIsReported()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, userId);
    QFETCH(QByteArray, email);
    QFETCH(QByteArray, installationId);
    QFETCH(bool, withLog);

    const SCrashRun run = crash(mode, options, helperEnvironment());
    QVERIFY2(run.ready && run.ended, run.standardOutput + run.standardError);
    // The process must still die from the signal after the report was prepared. The helper's
    // normal end with code 3 would be a NormalExit.
    QCOMPARE(run.exitStatus, QProcess::CrashExit);
    // The console shows the URL with its key masked.
    QVERIFY2(run.standardOutput.contains("Sending the crash report request to "
                                         + m_endpoint.minidumpUrl(QStringLiteral("42"), QStringLiteral("********")).toEncoded()),
             run.standardOutput);
    QVERIFY(!run.standardOutput.contains("0123456789abcdef0123456789abcdef"));
    QVERIFY(!run.standardError.contains("0123456789abcdef0123456789abcdef"));

    // The minidump directory: the per-user data location, private.
    const QString expectedDirectory =
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Pendulo/minidumps"));
    QCOMPARE(run.minidumpDirectory, expectedDirectory);
    QCOMPARE(modeBits(run.minidumpDirectory), 0700);

    QCOMPARE(m_endpoint.reports().size(), 1);
    const SCrashReport report = m_endpoint.reports().constFirst();
    QCOMPARE(report.verb, QByteArray("POST"));
    QCOMPARE(report.path, QStringLiteral("/api/42/minidump/"));
    // Unlike the text on the console, the request carries the full query.
    QCOMPARE(report.query, m_endpoint.minidumpUrl().query());
    QVERIFY2(report.wellFormed, report.contentType);

    QList<QByteArray> expectedParts{"upload_file_minidump"};
    if (withLog)
        expectedParts.append("log");
    // The lists are compared with their order: the minidump, then the log if there is one, then
    // the eight text fields by name. With a log that makes ten parts.
    expectedParts += {"app_inst_id", "build_host_user", "comments", "email", "os_type", "prod", "user_id", "ver"};
    QCOMPARE(report.partNames(), expectedParts);

    const QMap<QByteArray, QByteArray> fields = report.fields();
    QCOMPARE(fields.value("prod"), QByteArray("Pendulo"));
    QCOMPARE(fields.value("os_type"), QByteArray("debian"));
    QCOMPARE(fields.value("comments"), QByteArray());
    QCOMPARE(fields.value("ver"), QByteArray(PN_BUILD_VERSION));
    QCOMPARE(fields.value("build_host_user"), QByteArray(PN_BUILD_HOST_USER));
    QCOMPARE(fields.value("user_id"), userId);
    QCOMPARE(fields.value("email"), email);
    QCOMPARE(fields.value("app_inst_id"), installationId);

    // The minidump came from the private directory; once the endpoint took
    // the report, nothing of it is left there.
    const PN::Test::SMultipartPart* minidump = report.part("upload_file_minidump");
    QVERIFY(minidump->fileName.endsWith(".dmp"));
    QVERIFY(minidump->data.startsWith("MDMP"));
    // Cuts off ".dmp"; the rest is the id that the log archive has to share.
    const QByteArray id = minidump->fileName.chopped(4);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/") + QString::fromUtf8(minidump->fileName)));
    // Retried, because the uploader cleans up only after the endpoint's answer, and the test may
    // get here first.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(run.minidumpDirectory).entryList(QDir::Files), QStringList(), 10000);
    const QString dumpPath = m_temporary.filePath(QString::fromUtf8(minidump->fileName));
    {
        // The inner scope closes the file, so all of its data is written before readMinidump opens
        // it.
        QFile dump(dumpPath);
        QVERIFY(dump.open(QIODevice::WriteOnly));
        dump.write(minidump->data);
    }

    if (withLog) {
        // An archive of the log, named after the minidump: two crashes never share one.
        const PN::Test::SMultipartPart* log = report.part("log");
        QCOMPARE(log->fileName, id + ".log.gz");
        // 1F 8B are the two bytes that begin each gzip file.
        QVERIFY(log->data.startsWith("\x1f\x8b"));
        const QString archive = m_temporary.filePath(QString::fromUtf8(log->fileName));
        QVERIFY(PN::Test::writeFile(archive, log->data));
        // The exact text that the helper wrote to its log file before the crash.
        QCOMPARE(PN::Test::gunzip(archive), QByteArray("log of the crashed run\n"));
    }

    const PN::Test::SMinidumpSummary summary = PN::Test::readMinidump(dumpPath);
    QVERIFY2(summary.ok, qPrintable(summary.error + QLatin1Char('\n') + QString::fromUtf8(summary.output)));
    QVERIFY2(summary.crashReason.startsWith(QLatin1String("SIGSEGV")), qPrintable(summary.crashReason));
    QVERIFY(summary.crashedThread >= 0 && summary.crashedThread < summary.threadCount);
    QVERIFY2(summary.modules.contains(QStringLiteral("crash_reporter_helper")), qPrintable(summary.modules.join(u',')));
    if (mode == QLatin1String("thread")) {
        // Not the main thread (listed first), and it crashed in the program's own code.
        QVERIFY(summary.threadCount >= 2);
        QVERIFY(summary.crashedThread != 0);
        QVERIFY(!summary.crashedThreadModules.isEmpty());
        QCOMPARE(summary.crashedThreadModules.constFirst(), QStringLiteral("crash_reporter_helper"));
        // The helper writes through a null pointer, hence address 0. The "signal" mode is left out
        // here, since its SIGSEGV comes from kill() and not from a memory access.
        QCOMPARE(summary.crashAddress, QStringLiteral("0x0"));
    }
}

void TestCrashReporter::disabledReporterSendsNothing()
{
    QProcessEnvironment environment = helperEnvironment();
    environment.insert(QStringLiteral("PN_DISABLE_BREAKPAD"), QStringLiteral("YES"));
    // The last argument skips the wait of up to 20 seconds for a report that must not come.
    const SCrashRun run = crash(QStringLiteral("thread"), {}, environment, false);
    QVERIFY2(run.ready && run.ended, run.standardOutput + run.standardError);
    // Switching the reporter off does not hide the crash itself.
    QCOMPARE(run.exitStatus, QProcess::CrashExit);
    QVERIFY(run.minidumpDirectory.isEmpty());
    // Gives a stray upload half a second to arrive, with the event loop running so that the
    // endpoint could take it.
    QTest::qWait(500);
    QVERIFY(!run.standardOutput.contains("Sending the crash report request"));
    QCOMPARE(m_endpoint.reports().size(), 0);
}

void TestCrashReporter::unsentReportIsKeptAndRetried()
{
    m_endpoint.setStatus(500);
    const SCrashRun run = crash(QStringLiteral("thread"), {QStringLiteral("--log")}, helperEnvironment());
    // Set back before the first check that can return early, because the endpoint is shared with
    // the other tests.
    m_endpoint.setStatus(200);
    QVERIFY2(run.ready && run.ended, run.standardOutput + run.standardError);
    // The endpoint records a report even when it answers 500, so the single attempt is counted.
    QCOMPARE(m_endpoint.reports().size(), 1);
    const QDir directory(run.minidumpDirectory);
    // Rejected: the minidump, its description and the log archive stay.
    QTRY_COMPARE_WITH_TIMEOUT(directory.entryList({QStringLiteral("*.log.gz")}, QDir::Files).size(), 1, 10000);
    QCOMPARE(directory.entryList({QStringLiteral("*.dmp")}, QDir::Files).size(), 1);
    QCOMPARE(directory.entryList({QStringLiteral("*.report")}, QDir::Files).size(), 1);
    const QString id = directory.entryList({QStringLiteral("*.dmp")}, QDir::Files).constFirst().chopped(4);

    // A report older than 30 days is dropped, not sent.
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-31);
    // Makes a dump and its description look like a kept report, so that age is the reason for
    // leaving it out.
    for (const QString& name : {QStringLiteral("old.dmp"), QStringLiteral("old.report")}) {
        QFile file(directory.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name == QLatin1String("old.dmp") ? QByteArray("MDMP") : QByteArray("prod=Pendulo\n"));
        // Written out before the time is set: data still buffered would be written on close and
        // make the file look new again.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }

    // The next start's retry.
    m_endpoint.clearReports();
    QProcess uploader;
    uploader.setProcessEnvironment(helperEnvironment());
    uploader.start(QStringLiteral(PN_CRASH_UPLOADER_PATH), {QStringLiteral("--pending"), run.minidumpDirectory});
    QVERIFY(uploader.waitForStarted(10000));
    // Polls with the event loop running. A blocking waitForFinished would stall the endpoint on
    // this same thread, and the uploader would get no answer.
    QTRY_VERIFY_WITH_TIMEOUT(uploader.state() == QProcess::NotRunning, 30000);
    QVERIFY2(uploader.exitCode() == 0, uploader.readAllStandardError().constData());
    // Only the kept report arrives; the one dated 31 days back is not sent.
    QCOMPARE(m_endpoint.reports().size(), 1);
    const SCrashReport report = m_endpoint.reports().constFirst();
    QCOMPARE(report.part("upload_file_minidump")->fileName, id.toUtf8() + ".dmp");
    QCOMPARE(report.part("log")->fileName, id.toUtf8() + ".log.gz");
    // Nothing is left: the delivered files are removed after the upload, and the expired pair is
    // deleted too.
    QCOMPARE(directory.entryList(QDir::Files), QStringList());
}

// Supplies the QCoreApplication whose event loop the endpoint and the processes depend on, without
// a GUI.
QTEST_GUILESS_MAIN(TestCrashReporter)
#include "test_crash_reporter.moc"
