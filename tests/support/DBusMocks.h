/*
 * Starts a bus daemon and mock services as child processes and keeps them until the object is
 * destroyed. A test that needs the system bus calls startSystemBus() first, then startMock() with
 * a connection to that bus, and then sends signals through the mock. The start methods return only
 * once the daemon has printed its address or the service name is registered, or when their time is
 * up.
 */
#pragma once
// A private system bus and mocked D-Bus services (python3-dbusmock): sleep,
// wake, screen lock and the like.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <list>

namespace PN::Test {

class DBusMocks
{
public:
    // Ends the processes in the order they were started. Each gets 5 seconds to react to SIGTERM
    // before it is killed, and the last wait reaps it.
    ~DBusMocks()
    {
        for (QProcess& process : m_processes) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }

    // Starts a private bus daemon; its address becomes DBUS_SYSTEM_BUS_ADDRESS.
    bool startSystemBus()
    {
        const QString config = qEnvironmentVariable("PN_TEST_SOURCE_DIR") + QStringLiteral("/tests/support/session-bus.conf");
        // QProcess can be neither copied nor moved, so it is built inside the list, where
        // references to it stay valid as more are added. Being in the list before it starts, it is
        // also cleaned up when a later step fails.
        QProcess& daemon = m_processes.emplace_back();
        // Without forking, the daemon stays this child and ends with it. The address is printed to
        // descriptor 1, the standard output read below.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(15000);
        // Waits for a whole line, since a first read could bring only part of the address.
        while (!daemon.canReadLine() && !deadline.hasExpired())
            daemon.waitForReadyRead(100);
        const QByteArray address = daemon.readLine().trimmed();
        if (address.isEmpty())
            return false;
        // Qt opens its shared system bus connection at the first systemBus() call and keeps it, so
        // this has to be set before that. Processes started later inherit it.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        return true;
    }

    // /usr/bin/python3: dbusmock comes from the distribution's packages.
    bool startMock(QDBusConnection bus, const QString& name, const QStringList& arguments)
    {
        QProcess& mock = m_processes.emplace_back();
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        if (!mock.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(30000);
        // qWait runs the event loop between the checks, so the test's own objects keep working
        // meanwhile.
        while (!bus.interface()->isServiceRegistered(name) && !deadline.hasExpired())
            QTest::qWait(50);
        return bus.interface()->isServiceRegistered(name);
    }

    // Asks the mock at path to emit the signal itself, so listeners see it come from the service.
    // True means that the mock answered the call, not that a listener has already handled the
    // signal.
    static bool emitSignal(QDBusConnection bus, const QString& service, const QString& path, const QString& interface,
                           const QString& name, const QString& signature, const QVariantList& args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                           QStringLiteral("EmitSignal"));
        // The signal's values travel as one argument, an array of variants; signature tells the
        // mock their D-Bus types.
        call << interface << name << signature << QVariant::fromValue(args);
        const QDBusMessage reply = bus.call(call, QDBus::Block, 20000);
        if (reply.type() == QDBusMessage::ErrorMessage)
            qWarning("EmitSignal failed: %s", qPrintable(reply.errorMessage()));
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // logind's announcement of a sleep (true) or a wake (false), from its mock.
    static bool prepareForSleep(bool goingToSleep)
    {
        // The signature "b" stands for the single boolean that the signal carries.
        return emitSignal(QDBusConnection::systemBus(), QStringLiteral("org.freedesktop.login1"),
                          QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                          QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {goingToSleep});
    }

private:
    std::list<QProcess> m_processes;
};

} // namespace PN::Test
