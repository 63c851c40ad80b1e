// No system bus at all: the notifier says so and still follows the session bus.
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
        QCOMPARE(log.count(QStringLiteral("Cannot connect to the D-Bus system bus.")), 1);
        QCOMPARE(log.levelOf(QStringLiteral("Cannot connect to the D-Bus system bus.")), QxtLogger::ErrorLevel);
        QCOMPARE(log.count(QStringLiteral("Cannot connect to the D-Bus session bus.")), 0);
    }
};

QTEST_GUILESS_MAIN(TestSystemPowerNotifierWithoutBus)
#include "test_system_power_notifier_without_bus.moc"
