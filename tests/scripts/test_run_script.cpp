// scripts/run on the programs of this build tree, without a display: a
// TERM, INT or HUP to it quits the client in order first, then ends the
// development server and the virtual X server, and nothing it started is
// left running once it has exited; a client that does not quit is killed
// after a bound.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// A process as /proc shows it; its start time tells it from a later one that
// reuses the pid.
struct SProcess
{
    qint64 pid = 0;
    QByteArray name;
    QByteArray startTime;
};

int scaled(int timeoutMs)
{
    bool ok = false;
    const int factor = qEnvironmentVariableIntValue("PN_TEST_TIMEOUT_FACTOR", &ok);
    return ok && factor > 1 && factor <= 10 ? timeoutMs * factor : timeoutMs;
}

// The fields of /proc/<pid>/stat after the name, which may hold spaces:
// [0] the state, [1] the parent's pid, [19] the start time.
QList<QByteArray> statFields(qint64 pid, QByteArray* name = nullptr)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    if (name)
        *name = stat.mid(open + 1, close - open - 1);
    return stat.mid(close + 2).trimmed().split(' ');
}

QList<SProcess> descendantsOf(qint64 ancestor)
{
    QHash<qint64, QList<SProcess>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        SProcess process{pid, {}, {}};
        const QList<QByteArray> fields = numeric ? statFields(pid, &process.name) : QList<QByteArray>{};
        if (fields.size() < 20)
            continue;
        process.startTime = fields[19];
        children[fields[1].toLongLong()].append(process);
    }
    QList<SProcess> found;
    QList<qint64> parents{ancestor};
    while (!parents.isEmpty()) {
        for (const SProcess& child : children.value(parents.takeFirst())) {
            found.append(child);
            parents.append(child.pid);
        }
    }
    return found;
}

// Running: not gone, not a zombie, and still the same process.
bool isRunning(const SProcess& process)
{
    const QList<QByteArray> fields = statFields(process.pid);
    return fields.size() >= 20 && fields[0] != "Z" && fields[19] == process.startTime;
}

bool hasProcessNamed(const QList<SProcess>& processes, const QByteArray& name)
{
    return std::any_of(processes.begin(), processes.end(), [&](const SProcess& p) { return p.name == name; });
}

} // namespace

class TestRunScript : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QProcess> m_script;
    QByteArray m_output;
    QList<SProcess> m_started;

    QByteArray readOutput()
    {
        m_output += m_script->readAll();
        return m_output;
    }

    QByteArray logText() const
    {
        QFile log(QDir(m_root->path()).filePath(QStringLiteral("data/Pendulo/application.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    // Starts the script in a private home and waits until the client, the
    // development server and the virtual X server run; m_started holds them.
    void startScript()
    {
        const QDir dir(m_root->path());
        for (const char* sub : {"home", "config", "data", "cache", "runtime", "tmp", "state"})
            QVERIFY(dir.mkpath(QString::fromLatin1(sub)));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("XAUTHORITY"));
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("PENDULO_RUN_BUILD_DIR"), qEnvironmentVariable("PN_TEST_BINARY_DIR"));
        environment.insert(QStringLiteral("PENDULO_RUN_PREBUILT"), QStringLiteral("1"));
        environment.insert(QStringLiteral("PENDULO_DEV_SERVER_STATE"), dir.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("PN_CONSOLE_LOG_LEVEL"), QStringLiteral("1"));

        m_script->setProgram(QDir(qEnvironmentVariable("PN_TEST_SOURCE_DIR")).filePath(QStringLiteral("scripts/run")));
        m_script->setProcessEnvironment(environment);
        m_script->setProcessChannelMode(QProcess::MergedChannels);
        // Started as a shell starts a job in a terminal: a process group of
        // its own, and the signals at their defaults (a shell cannot trap a
        // signal that was ignored when it started).
        m_script->setChildProcessModifier([] {
            ::setpgid(0, 0);
            for (const int s : {SIGINT, SIGHUP, SIGTERM})
                ::signal(s, SIG_DFL);
        });
        m_script->start();
        QVERIFY2(m_script->waitForStarted(scaled(10000)), qPrintable(m_script->errorString()));

        // The client's own line once it runs.
        QTRY_VERIFY2_WITH_TIMEOUT(readOutput().contains("Event loop running")
                                      || m_script->state() == QProcess::NotRunning,
                                  m_output.right(4000).constData(), scaled(60000));
        QVERIFY2(m_script->state() == QProcess::Running, m_output.right(4000).constData());
        m_started = descendantsOf(m_script->processId());
        QVERIFY2(hasProcessNamed(m_started, "pendulo"), "no client");
        QVERIFY2(hasProcessNamed(m_started, "Xvfb"), "no virtual X server");
        QVERIFY2(hasProcessNamed(m_started, "pendulo-dev-ser"), "no development server");
    }

    void verifyNothingLeft()
    {
        for (const SProcess& process : std::as_const(m_started)) {
            QVERIFY2(!isRunning(process),
                     qPrintable(QStringLiteral("%1 (%2) still runs").arg(QString::fromLatin1(process.name)).arg(process.pid)));
        }
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_script = std::make_unique<QProcess>();
        m_output.clear();
    }

    void cleanup()
    {
        // A run that failed leaves nothing behind for the rest of the suite.
        for (const SProcess& process : std::as_const(m_started)) {
            if (isRunning(process))
                ::kill(pid_t(process.pid), SIGKILL);
        }
        m_started.clear();
        if (m_script->state() != QProcess::NotRunning) {
            m_script->kill();
            m_script->waitForFinished(scaled(10000));
        }
    }

    void signalEndsEverythingInOrder_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("toGroup");
        QTest::newRow("SIGTERM to the script") << SIGTERM << false;
        // What a terminal's Ctrl+C does: the whole foreground process group.
        QTest::newRow("Ctrl+C: SIGINT to its process group") << SIGINT << true;
        QTest::newRow("SIGHUP to the script") << SIGHUP << false;
    }
    void signalEndsEverythingInOrder()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, toGroup);
        startScript();
        if (QTest::currentTestFailed())
            return;

        const pid_t pid = pid_t(m_script->processId());
        QCOMPARE(::kill(toGroup ? -pid : pid, signalNumber), 0);
        QVERIFY2(m_script->waitForFinished(scaled(60000)), readOutput().right(4000).constData());
        readOutput();

        // Everything it started has ended by the time it exits.
        verifyNothingLeft();
        // The client quit in order while its display was still there; the
        // script's status is the client's.
        const QByteArray log = logText();
        QVERIFY2(log.contains(" received, quitting"), log.right(4000).constData());
        QVERIFY2(log.contains("The application is about to quit"), log.right(4000).constData());
        QVERIFY2(!log.contains("The connection to the X display broke"), log.right(4000).constData());
        QCOMPARE(m_script->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_script->exitCode(), 0);
    }

    // A client that cannot answer the TERM (stopped here, as a hung one does
    // not answer) keeps nothing up for ever: after its 10 s it is killed, and
    // the server and the virtual X server end as after an ordered quit.
    void hungClientIsKilledAfterItsBound()
    {
        startScript();
        if (QTest::currentTestFailed())
            return;
        const auto client = std::find_if(m_started.cbegin(), m_started.cend(),
                                         [](const SProcess& p) { return p.name == "pendulo"; });
        QVERIFY(client != m_started.cend());
        QCOMPARE(::kill(pid_t(client->pid), SIGSTOP), 0);
        QTRY_COMPARE_WITH_TIMEOUT(statFields(client->pid).value(0), QByteArray("T"), scaled(10000));

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::kill(pid_t(m_script->processId()), SIGTERM), 0);
        QVERIFY2(m_script->waitForFinished(scaled(30000)), readOutput().right(4000).constData());
        // The client had its 10 s to quit in order.
        QVERIFY2(sinceSignal.elapsed() >= 10000, qPrintable(QString::number(sinceSignal.elapsed())));
        readOutput();

        verifyNothingLeft();
        QVERIFY2(m_output.contains(QStringLiteral("Pendulo (process %1) did not quit within 10 s after the signal; "
                                                  "killing it.")
                                       .arg(client->pid)
                                       .toUtf8()),
                 m_output.right(4000).constData());
        QVERIFY(!logText().contains("The application is about to quit"));
        QCOMPARE(m_script->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_script->exitCode(), 128 + SIGKILL);
    }
};

QTEST_GUILESS_MAIN(TestRunScript)
#include "test_run_script.moc"
