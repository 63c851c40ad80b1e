/*
 * Starts an Xvfb child process, reads its display number from its standard output and runs xdotool
 * against that display. start() has to succeed first: it fills m_display, which xdotool() passes
 * on as DISPLAY. signal() and waitForEnd() act on the same QProcess, and the destructor kills a
 * server that still runs.
 */
#include "support/CPrivateXServer.h"

#include <QProcessEnvironment>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace PN::Test {

CPrivateXServer::CPrivateXServer(ELastClientLeaves lastClientLeaves)
    : m_lastClientLeaves(lastClientLeaves)
{
}

CPrivateXServer::~CPrivateXServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool CPrivateXServer::start(const QStringList& extraArguments)
{
    // "-displayfd 1" makes the server choose a free display and write its number to descriptor 1,
    // the pipe read below.
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")};
    arguments << (m_lastClientLeaves == ELastClientLeaves::Stays ? QStringLiteral("-noreset")
                                                                 : QStringLiteral("-terminate"));
    m_process.start(QStringLiteral("Xvfb"), arguments + extraArguments);
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray output;
    // The number may arrive in pieces, so a newline marks it complete; a server that exits early
    // ends the wait.
    const bool told = QTest::qWaitFor(
        [&] {
            output += m_process.readAllStandardOutput();
            return output.contains('\n') || m_process.state() == QProcess::NotRunning;
        },
        20000);
    bool ok = false;
    // "99\n" gives 99 and so the display ":99"; empty output fails the conversion.
    const int number = output.trimmed().toInt(&ok);
    if (!told || !ok)
        return false;
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

bool CPrivateXServer::signal(int signalNumber) const
{
    // A process id of 0 would signal the test's whole process group.
    const qint64 pid = m_process.processId();
    return pid > 0 && ::kill(pid_t(pid), signalNumber) == 0;
}

bool CPrivateXServer::waitForEnd()
{
    // waitForFinished() returns false for a process that has already ended, hence the look at the
    // state first.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(20000);
}

bool CPrivateXServer::xdotool(const QStringList& arguments, QString* output) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

} // namespace PN::Test
