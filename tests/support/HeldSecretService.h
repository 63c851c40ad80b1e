#pragma once
// The test session's Secret Service (gnome-keyring, KEYRING tests) stopped
// while the object lives: it keeps its name on the bus and never answers, as a
// hung service does. Calls queued meanwhile are answered once it continues.
#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

namespace PN::Test {

class HeldSecretService
{
public:
    HeldSecretService()
    {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"),
                    {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                     QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                     QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                     QStringLiteral("org.freedesktop.secrets")});
        if (!gdbus.waitForFinished(5000))
            return;
        // "(uint32 1234,)"
        const QByteArray reply = gdbus.readAllStandardOutput();
        const qsizetype at = reply.indexOf("uint32 ");
        if (at < 0)
            return;
        const pid_t daemon = pid_t(reply.mid(at + 7).split(',').first().toInt());
        if (daemon > 0 && ::kill(daemon, SIGSTOP) == 0)
            m_daemon = daemon;
    }
    ~HeldSecretService() { release(); }
    HeldSecretService(const HeldSecretService&) = delete;
    HeldSecretService& operator=(const HeldSecretService&) = delete;

    // false when no service could be found and stopped.
    bool isHeld() const { return m_daemon > 0; }
    void release()
    {
        if (m_daemon > 0)
            ::kill(m_daemon, SIGCONT);
        m_daemon = 0;
    }

private:
    pid_t m_daemon = 0;
};

} // namespace PN::Test
