/*
 * Runs a Python script as a child process and checks over the session bus that this child, and
 * nobody else, owns the secrets name. The child's standard output goes to a log file, which
 * calls() reads back as lines. start() leaves no child running when it fails, and stop() waits for
 * the process to end and then for the name to be freed. Both can block for many seconds.
 */
#include "support/CSilentSecretService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTest>

namespace PN::Test {

namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");

QDBusConnectionInterface* bus()
{
    return QDBusConnection::sessionBus().interface();
}

} // namespace

// The object's address in the file name keeps the logs of two instances in one process apart.
CSilentSecretService::CSilentSecretService()
    : m_callsFile(QDir::temp().filePath(QStringLiteral("silent-secret-service-%1.log").arg(quintptr(this), 0, 16)))
{
}

CSilentSecretService::~CSilentSecretService()
{
    // Without a running child, stop() would still wait up to 10 seconds if another process held
    // the name.
    if (m_process.state() != QProcess::NotRunning)
        stop();
}

bool CSilentSecretService::start()
{
    if (m_process.state() != QProcess::NotRunning) {
        qWarning() << "CSilentSecretService: it runs already";
        return false;
    }
    const QString script =
        qEnvironmentVariable("PN_TEST_SOURCE_DIR") + QStringLiteral("/tests/support/silent_secret_service.py");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Appending keeps the earlier calls when the same object is started again.
    m_process.setStandardOutputFile(m_callsFile, QIODevice::Append);
    // /usr/bin/python3: its D-Bus modules come from the distribution's packages.
    m_process.start(QStringLiteral("/usr/bin/python3"), {script});
    if (!m_process.waitForStarted(10000)) {
        qWarning() << "CSilentSecretService: python3 did not start:" << m_process.errorString();
        return false;
    }
    // Owned by this process, not by a keyring the bus started or the test left.
    const bool owned = QTest::qWaitFor(
        [this] { return bus()->isServiceRegistered(secretsName) || !isRunning(); }, 20000);
    // The wait also ends when the child dies, so its result alone proves nothing. The owner's
    // process id must match: if process 500 holds the name and the child is 600, start() fails.
    const bool ours = owned && isRunning() && bus()->servicePid(secretsName).value() == uint(m_process.processId());
    if (!ours) {
        qWarning() << "CSilentSecretService: it does not own" << secretsName << "(owner's process:"
                   << bus()->servicePid(secretsName).value() << ")";
        stop();
    }
    return ours;
}

bool CSilentSecretService::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            qWarning() << "CSilentSecretService: it ignored SIGTERM; killing it";
            m_process.kill();
            // A killed process must still be waited for, or state() would go on reporting it as
            // running.
            m_process.waitForFinished(5000);
        }
    }
    // The bus frees the name once it sees the connection closed.
    const bool freed = QTest::qWaitFor([] { return !bus()->isServiceRegistered(secretsName); }, 10000);
    if (!freed)
        qWarning() << "CSilentSecretService:" << secretsName << "still has an owner";
    // Also false when the child is gone but another process holds the name.
    return m_process.state() == QProcess::NotRunning && freed;
}

bool CSilentSecretService::isRunning()
{
    // Lets QProcess notice an end without an event loop.
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(0);
    return m_process.state() != QProcess::NotRunning;
}

QStringList CSilentSecretService::calls() const
{
    // Before the first start there may be no file, which counts as no calls.
    QFile file(m_callsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace PN::Test
