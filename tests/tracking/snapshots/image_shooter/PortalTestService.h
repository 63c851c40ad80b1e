#pragma once
// Runs portal_service.py on the test's session bus and reads what it reports.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

class PortalTestService
{
public:
    ~PortalTestService() { stop(); }

    // mode: ok, cancel, silent, spoof (see the script). True once it owns the portal's name.
    bool start(const QString& mode, const QString& uri = QString(), const QString& spoofUri = QString())
    {
        const QString script = QString::fromLocal8Bit(qgetenv("PN_TEST_SOURCE_DIR")) +
            QStringLiteral("/tests/tracking/snapshots/image_shooter/portal_service.py");
        m_buffer.clear();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {script, QStringLiteral("--mode"), mode, QStringLiteral("--uri"), uri,
                         QStringLiteral("--spoof-uri"), spoofUri});
        if (!m_process.waitForStarted(20000))
            return false;
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (bus->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")))
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Every report so far whose "call" is call.
    QList<QJsonObject> calls(const QString& call)
    {
        m_buffer += m_process.readAllStandardOutput();
        QList<QJsonObject> found;
        for (const QByteArray& line : m_buffer.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value(QStringLiteral("call")).toString() == call)
                found.append(object);
        }
        return found;
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
};
