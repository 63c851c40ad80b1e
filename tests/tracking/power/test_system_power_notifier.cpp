// The power and lock notifier against mocked logind and UPower on a private
// system bus and a mocked screen saver on the session bus.
#include "support/DBusMocks.h"

#include "support/LogCapture.h"
#include "tracking/power/SystemPowerNotifierFactory.h"

#include <QSignalSpy>
#include <QTest>

using PN::Test::DBusMocks;
using PN::Test::LogCapture;

namespace {

const QString kSessionPath = QStringLiteral("/com/canonical/Unity/Session");
const QString kSessionInterface = QStringLiteral("com.canonical.Unity.Session");

QDBusConnection busNamed(const QString& bus)
{
    return bus == QLatin1String("system") ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

} // namespace

class TestSystemPowerNotifier : public QObject
{
    Q_OBJECT

    DBusMocks m_mocks;
    std::shared_ptr<CSystemPowerNotifier> m_notifier;

private slots:
    void initTestCase()
    {
        QVERIFY(m_mocks.startSystemBus());
        QVERIFY(QDBusConnection::systemBus().isConnected());
        QVERIFY(m_mocks.startMock(QDBusConnection::systemBus(), QStringLiteral("org.freedesktop.login1"),
                                  {QStringLiteral("--system"), QStringLiteral("--template"), QStringLiteral("logind")}));
        QVERIFY(m_mocks.startMock(QDBusConnection::systemBus(), QStringLiteral("org.freedesktop.UPower"),
                                  {QStringLiteral("--system"), QStringLiteral("--template"), QStringLiteral("upower")}));
        QVERIFY(m_mocks.startMock(QDBusConnection::sessionBus(), QStringLiteral("org.gnome.ScreenSaver"),
                                  {QStringLiteral("org.gnome.ScreenSaver"), kSessionPath, kSessionInterface}));
        // Another service with the same object: its signals must not count.
        QVERIFY(m_mocks.startMock(QDBusConnection::sessionBus(), QStringLiteral("org.example.Impostor"),
                                  {QStringLiteral("org.example.Impostor"), kSessionPath, kSessionInterface}));

        LogCapture log;
        m_notifier = createSystemPowerNotifier();
        QVERIFY(m_notifier);
        QCOMPARE(log.texts().filter(QStringLiteral("Cannot connect")), QStringList());
    }
    void cleanupTestCase() { m_notifier.reset(); }

    void desktopSignalsBecomeNotifierSignals_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QByteArray>("expected");

        const QString login1 = QStringLiteral("org.freedesktop.login1");
        const QString upower = QStringLiteral("org.freedesktop.UPower");
        const QString screenSaver = QStringLiteral("org.gnome.ScreenSaver");
        QTest::newRow("PrepareForSleep true")
            << "system" << login1 << "/org/freedesktop/login1" << "org.freedesktop.login1.Manager"
            << "PrepareForSleep" << "b" << QVariantList{true} << QByteArray(SIGNAL(aboutToGoSleep()));
        QTest::newRow("PrepareForSleep false")
            << "system" << login1 << "/org/freedesktop/login1" << "org.freedesktop.login1.Manager"
            << "PrepareForSleep" << "b" << QVariantList{false} << QByteArray(SIGNAL(wokeUp()));
        QTest::newRow("Sleeping") << "system" << upower << "/org/freedesktop/UPower" << upower << "Sleeping" << ""
                                  << QVariantList{} << QByteArray(SIGNAL(aboutToGoSleep()));
        QTest::newRow("Resuming") << "system" << upower << "/org/freedesktop/UPower" << upower << "Resuming" << ""
                                  << QVariantList{} << QByteArray(SIGNAL(wokeUp()));
        QTest::newRow("Locked") << "session" << screenSaver << kSessionPath << kSessionInterface << "Locked" << ""
                                << QVariantList{} << QByteArray(SIGNAL(screenLocked()));
        QTest::newRow("Unlocked") << "session" << screenSaver << kSessionPath << kSessionInterface << "Unlocked" << ""
                                  << QVariantList{} << QByteArray(SIGNAL(screenUnlocked()));
    }
    void desktopSignalsBecomeNotifierSignals()
    {
        QFETCH(QString, bus);
        QFETCH(QString, service);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, name);
        QFETCH(QString, signature);
        QFETCH(QVariantList, args);
        QFETCH(QByteArray, expected);

        QSignalSpy wanted(m_notifier.get(), expected.constData());
        QSignalSpy sleep(m_notifier.get(), SIGNAL(aboutToGoSleep()));
        QSignalSpy wake(m_notifier.get(), SIGNAL(wokeUp()));
        QSignalSpy lock(m_notifier.get(), SIGNAL(screenLocked()));
        QSignalSpy unlock(m_notifier.get(), SIGNAL(screenUnlocked()));
        QVERIFY(DBusMocks::emitSignal(busNamed(bus), service, path, interface, name, signature, args));
        QTRY_COMPARE_WITH_TIMEOUT(wanted.count(), 1, 20000);
        QTest::qWait(200);
        // Exactly one notifier signal in all.
        QCOMPARE(sleep.count() + wake.count() + lock.count() + unlock.count(), 1);
    }

    void signalsOfOtherSendersAreIgnored()
    {
        QSignalSpy lock(m_notifier.get(), SIGNAL(screenLocked()));
        QVERIFY(DBusMocks::emitSignal(QDBusConnection::sessionBus(), QStringLiteral("org.example.Impostor"),
                                      kSessionPath, kSessionInterface, QStringLiteral("Locked"), QString()));
        // Then a genuine one: when it has arrived, the impostor's would have too.
        QSignalSpy unlock(m_notifier.get(), SIGNAL(screenUnlocked()));
        QVERIFY(DBusMocks::emitSignal(QDBusConnection::sessionBus(), QStringLiteral("org.gnome.ScreenSaver"),
                                      kSessionPath, kSessionInterface, QStringLiteral("Unlocked"), QString()));
        QTRY_COMPARE_WITH_TIMEOUT(unlock.count(), 1, 20000);
        QCOMPARE(lock.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSystemPowerNotifier)
#include "test_system_power_notifier.moc"
