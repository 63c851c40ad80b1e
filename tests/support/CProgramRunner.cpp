/*
 * Runs a program in directories and an environment of its own and gathers what it leaves behind:
 * exit state, both output streams and the log file. The constructor builds the directories and the
 * environment, and start() launches a fresh QProcess with them. The waits poll through the Qt
 * event loop until a text turns up or the program ends, and finish() collects the result; run() is
 * start() and finish() in one. Output passes through collectOutput() into two buffers that the
 * waits, the failure reports and the result share.
 */
#include "support/CProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace PN::Test {

namespace {

// Kept short: the program's local sockets live under these directories.
const QString kHome = QStringLiteral("home");
const QString kConfig = QStringLiteral("config");
const QString kData = QStringLiteral("data");
const QString kCache = QStringLiteral("cache");
const QString kRuntime = QStringLiteral("run");
const QString kTemp = QStringLiteral("tmp");

// Variables the program needs from the test's own session (and a sanitizer
// build's settings, and the test's GStreamer plugin directory); everything
// else starts clean.
const char* const kInherited[] = {
    "PATH", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
    "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "GST_PLUGIN_SYSTEM_PATH_1_0",
};

constexpr int kKillWaitMs = 5000;

// A sanitizer build runs the program several times slower; its test run sets a
// factor for every wait instead of every test asking for longer ones.
int scaled(int timeoutMs)
{
    // With a factor of 4, 15000 ms becomes 60000 ms; an unset or non-numeric variable and values
    // outside 2 to 10 leave the time-out as it is.
    bool ok = false;
    const int factor = qEnvironmentVariableIntValue("PN_TEST_TIMEOUT_FACTOR", &ok);
    return ok && factor > 1 && factor <= 10 ? timeoutMs * factor : timeoutMs;
}

} // namespace

// The root comes first because everything in the body lies under it. QTemporaryDir replaces XXXXXX
// with random characters and removes the tree when it is destroyed; m_process is declared after
// m_root, so it goes before the directories do.
CProgramRunner::CProgramRunner(const QString& programPath)
    : m_programPath(programPath.isEmpty() ? defaultProgramPath() : programPath)
    , m_root(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pr-XXXXXX")))
{
    const QDir root(m_root->path());
    for (const QString& dir : {kHome, kConfig, kData, kCache, kRuntime, kTemp})
        root.mkpath(dir);
    // The XDG base directory specification asks for a runtime directory that its owner alone can
    // access, mode 0700.
    QFile::setPermissions(root.filePath(kRuntime),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    // m_environment begins empty, so a variable missing from the test's session stays unset for
    // the program instead of being set to an empty string.
    for (const char* name : kInherited) {
        const QString key = QString::fromLatin1(name);
        if (inherited.contains(key))
            m_environment.insert(key, inherited.value(key));
    }
    m_environment.insert(QStringLiteral("HOME"), homeDir());
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
    // logFilePath() follows dataDir(), not this variable: a test that sets another XDG_DATA_HOME
    // does not move the place where the runner looks for the log.
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), dataDir());
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(kCache));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(kRuntime));
    m_environment.insert(QStringLiteral("TMPDIR"), tempDir());
    m_environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    m_workingDirectory = homeDir();
}

CProgramRunner::~CProgramRunner()
{
    // Noted before the kill, since afterwards the state no longer tells a program killed here from
    // one that ended by itself.
    const bool wasRunning = m_process && m_process->state() != QProcess::NotRunning;
    if (wasRunning) {
        m_process->kill();
        m_process->waitForFinished(kKillWaitMs);
    }
    // An exit status alone says nothing of why (a sanitizer's report at exit
    // ends in status 1): a failed test shows how its program ended and the end
    // of what it wrote.
    if (m_started && QTest::currentTestFailed()) {
        collectOutput();
        qWarning().noquote() << QStringLiteral("The test failed; its program %1.\n%2")
                                    .arg(wasRunning ? QStringLiteral("was still running and was killed") : endState(),
                                         outputTails());
    }
}

QString CProgramRunner::defaultProgramPath()
{
    // The environment variable wins over the directory compiled in as PN_TEST_DEFAULT_BINARY_DIR.
    QString buildDir = qEnvironmentVariable("PN_TEST_BINARY_DIR");
    if (buildDir.isEmpty())
        buildDir = QStringLiteral(PN_TEST_DEFAULT_BINARY_DIR);
    return QDir(buildDir).filePath(QStringLiteral("src/pendulo"));
}

QString CProgramRunner::rootDir() const
{
    return m_root->path();
}

QString CProgramRunner::homeDir() const
{
    return QDir(rootDir()).filePath(kHome);
}

QString CProgramRunner::configDir() const
{
    return QDir(rootDir()).filePath(kConfig);
}

QString CProgramRunner::dataDir() const
{
    return QDir(rootDir()).filePath(kData);
}

QString CProgramRunner::tempDir() const
{
    return QDir(rootDir()).filePath(kTemp);
}

QString CProgramRunner::logFilePath() const
{
    return QDir(dataDir()).filePath(QStringLiteral("Pendulo/application.log"));
}

void CProgramRunner::setEnvironment(const QString& name, const QString& value)
{
    m_environment.insert(name, value);
}

void CProgramRunner::unsetEnvironment(const QString& name)
{
    m_environment.remove(name);
}

QProcessEnvironment CProgramRunner::environment() const
{
    return m_environment;
}

void CProgramRunner::setWorkingDirectory(const QString& dir)
{
    m_workingDirectory = dir;
}

SProgramResult CProgramRunner::run(const QStringList& arguments, int timeoutMs)
{
    if (!start(arguments)) {
        // started stays false and exitCode stays -1; the error text of QProcess takes the place of
        // standard error, so a test that prints the result shows why the launch failed.
        SProgramResult result;
        result.standardError = m_process ? m_process->errorString().toUtf8() : QByteArray();
        return result;
    }
    return finish(timeoutMs);
}

// May be called again on the same runner: a program still running is killed first and its output
// dropped. The directories keep their files, so waitForLog() can match text of an earlier run that
// the log still holds.
bool CProgramRunner::start(const QStringList& arguments)
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(kKillWaitMs);
    }
    // Cleared here and not in finish(), so that outputSoFar() still answers after the program's
    // end.
    m_stdout.clear();
    m_stderr.clear();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_programPath);
    m_process->setArguments(arguments);
    m_process->setProcessEnvironment(m_environment);
    m_process->setWorkingDirectory(m_workingDirectory);
    m_process->start();
    // QProcess reports NotRunning both for a failed start and for an ended program; m_started is
    // what lets hasEnded() and finish() tell them apart.
    m_started = m_process->waitForStarted(scaled(10000));
    return m_started;
}

QProcess* CProgramRunner::process() const
{
    return m_process.get();
}

qint64 CProgramRunner::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool CProgramRunner::waitForLog(const QByteArray& text, int timeoutMs)
{
    const auto logHasText = [&] {
        // Opened anew and read whole at each look, so the file need not exist yet, and a text
        // written in two parts is still found.
        QFile log(logFilePath());
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    };
    // The event loop keeps running meanwhile, so fakes in this process go on
    // answering. A program that has ended writes no more: the wait ends with
    // it, after a last look at what it wrote.
    bool found = false;
    (void)QTest::qWaitFor(
        [&] {
            // The state is read before the log. The other way round, a program could write the
            // text and end between the two steps, and the wait would stop without having seen it.
            const bool ended = hasEnded();
            found = logHasText();
            return found || ended;
        },
        scaled(timeoutMs));
    // qWaitFor() also succeeds when the program merely ended, so found decides, not its result.
    if (!found)
        reportWaitFailure(text);
    return found;
}

void CProgramRunner::collectOutput()
{
    if (m_process) {
        // Reading empties the buffers of QProcess, so each byte comes out once. Code that reads
        // from process() directly takes that output away from the waits and the result.
        m_stdout += m_process->readAllStandardOutput();
        m_stderr += m_process->readAllStandardError();
    }
}

bool CProgramRunner::hasEnded() const
{
    return m_process && m_started && m_process->state() == QProcess::NotRunning;
}

// A failed wait shows what the program did, so that a failure explains itself.
void CProgramRunner::reportWaitFailure(const QByteArray& text)
{
    collectOutput();
    // endState() dereferences m_process, so the null case has to come first.
    const QString state = !m_process                                   ? QStringLiteral("not started")
                          : m_process->state() == QProcess::Running ? QStringLiteral("running")
                                                                      : endState();
    // One arg() call with all the texts fills the placeholders in a single pass; with chained
    // calls a "%2" inside the program's output would be replaced too.
    qWarning().noquote() << QStringLiteral("Waited in vain for \"%1\"; the program is %2.\n%3")
                                .arg(QString::fromUtf8(text), state, outputTails());
}

QString CProgramRunner::endState() const
{
    return QStringLiteral("ended, exit code %1, %2")
        .arg(m_process->exitCode())
        .arg(m_process->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("normal exit"));
}

QString CProgramRunner::outputTails() const
{
    QFile log(logFilePath());
    const QByteArray logText = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("<no log file>");
    // A sanitizer's report ends on stderr, and is the longest.
    return QStringLiteral("--- stdout (last 4000 bytes):\n%1\n--- stderr (last 8000 bytes):\n%2\n"
                          "--- log (last 4000 bytes):\n%3")
        .arg(QString::fromUtf8(m_stdout.right(4000)), QString::fromUtf8(m_stderr.right(8000)),
             QString::fromUtf8(logText.right(4000)));
}

QByteArray CProgramRunner::outputSoFar() const
{
    // All of standard output comes first, then all of standard error; the order in time between
    // the two is lost.
    return m_stdout + m_stderr;
}

bool CProgramRunner::waitForOutput(const QByteArray& text, int timeoutMs)
{
    bool found = false;
    (void)QTest::qWaitFor(
        [&] {
            // As in waitForLog(), the state is taken before the output is read, so the last words
            // of an ending program still count.
            const bool ended = hasEnded();
            collectOutput();
            // Searches everything since start(), not just new output: a text printed before the
            // call matches at once, and a second occurrence cannot be awaited this way.
            found = m_stdout.contains(text) || m_stderr.contains(text);
            return found || ended;
        },
        scaled(timeoutMs));
    if (!found)
        reportWaitFailure(text);
    return found;
}

void CProgramRunner::sendSignal(int signalNumber)
{
    const qint64 pid = processId();
    // A process id of 0 would make kill() signal the caller's whole process group; a positive id
    // also implies that m_process is set.
    if (pid > 0 && m_process->state() != QProcess::NotRunning)
        ::kill(pid_t(pid), signalNumber);
}

SProgramResult CProgramRunner::finish(int timeoutMs)
{
    SProgramResult result;
    if (!m_process)
        return result;
    if (!m_started) {
        // Never ran: no exit code of its own to report, whatever QProcess holds.
        result.standardError = m_process->errorString().toUtf8();
        return result;
    }
    result.started = true;
    // Waiting in the event loop, not in waitForFinished(), lets objects of the test in this thread
    // go on working until the program ends.
    result.finished = QTest::qWaitFor([&] { return m_process->state() == QProcess::NotRunning; },
                                      scaled(timeoutMs));
    if (!result.finished) {
        m_process->kill();
        // Killed: the result says not finished either way.
        (void)QTest::qWaitFor([&] { return m_process->state() == QProcess::NotRunning; }, kKillWaitMs);
    }
    collectOutput();
    // A program killed after the time-out counts as crashed as well, with exit code -1; finished
    // is what tells a hang from a crash of its own.
    result.crashed = m_process->exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : m_process->exitCode();
    result.standardOutput = m_stdout;
    result.standardError = m_stderr;
    QFile log(logFilePath());
    if (log.open(QIODevice::ReadOnly))
        result.logText = log.readAll();
    return result;
}

} // namespace PN::Test
