// No system bus at all: the notifier says what goes unnoticed and still follows
// the session bus.
#include "support/LogCapture.h"
#include "tracking/power/SystemPowerNotifierFactory.h"

#include <QTest>

using PN::Test::LogCapture;

class TestSystemPowerNotifierWithoutBus : public QObject
{
    Q_OBJECT

private slots:
    void missingSystemBusIsLogged()
    {
        LogCapture log;
        auto notifier = createSystemPowerNotifier();
        QVERIFY(notifier);
        const QString missing = QStringLiteral(
            "No D-Bus system bus: sleep and wake-up are not noticed, so tracking goes on across a sleep "
            "unless idleness or a screen lock stops it.");
        QCOMPARE(log.count(missing), 1);
        QCOMPARE(log.levelOf(missing), QxtLogger::WarningLevel);
        QCOMPARE(log.count(QStringLiteral("Cannot connect to the D-Bus session bus.")), 0);
    }
};

QTEST_GUILESS_MAIN(TestSystemPowerNotifierWithoutBus)
#include "test_system_power_notifier_without_bus.moc"
