#include "core/common/DeveloperEnvironment.h"

#include <QTest>

namespace {

const char* const kVariables[] = {"PN_TEENAGE_MUTANT_NINJA_TRACKER", "PN_USE_REAL_CAMERA", "PN_TRACKING_INTERVAL",
                                  "PN_PROJECT_LIST_POLL_INTERVAL"};

// A null QByteArray unsets the variable.
void setVariable(const char* name, const QByteArray& value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

class TestDeveloperEnvironment : public QObject
{
    Q_OBJECT

private slots:
    // Must run first: the defaults hold before readDeveloperEnvironment.
    void defaultsBeforeReading()
    {
        QCOMPARE(Util::projectListPollInterval(), 600000);
        QVERIFY(!Util::isTestMode());
        QVERIFY(!Util::hasTrackingIntervalOverride());
    }

    void cleanup()
    {
        for (const char* name : kVariables)
            qunsetenv(name);
    }

    void switches_data()
    {
        QTest::addColumn<QByteArray>("testMode");
        QTest::addColumn<QByteArray>("realCamera");
        QTest::addColumn<QByteArray>("trackingInterval");
        QTest::addColumn<QByteArray>("pollInterval");
        QTest::addColumn<bool>("expectedTestMode");
        QTest::addColumn<bool>("expectedRealCamera");
        QTest::addColumn<double>("expectedOverride");
        QTest::addColumn<int>("expectedPollInterval");

        const QByteArray unset;
        QTest::newRow("nothing set") << unset << unset << unset << unset << false << false << 0.0 << 600000;
        QTest::newRow("TRUE") << QByteArray("TRUE") << unset << unset << unset << true << false << 0.0 << 600000;
        QTest::newRow("On") << QByteArray("On") << QByteArray("yes") << unset << unset << true << true << 0.0 << 600000;
        QTest::newRow("2") << QByteArray("2") << QByteArray("y") << unset << unset << false << false << 0.0 << 600000;
        QTest::newRow("empty") << QByteArray("") << QByteArray("") << QByteArray("") << QByteArray("")
                               << false << false << 0.0 << 600000;
        QTest::newRow("90 s") << unset << unset << QByteArray("90") << unset << false << false << 1.5 << 600000;
        // Single-precision division, widened.
        QTest::newRow("20 s") << unset << unset << QByteArray("20") << unset
                              << false << false << 0.3333333432674408 << 600000;
        QTest::newRow("abc") << unset << unset << QByteArray("abc") << unset << false << false << 0.0 << 600000;
        QTest::newRow("-30") << unset << unset << QByteArray("-30") << unset << false << false << 0.0 << 600000;
        QTest::newRow("beyond 32 bits") << unset << unset << QByteArray("4294967296") << unset
                                        << false << false << 0.0 << 600000;
        QTest::newRow("poll 5000") << unset << unset << unset << QByteArray("5000") << false << false << 0.0 << 5000;
        QTest::newRow("poll 0") << unset << unset << unset << QByteArray("0") << false << false << 0.0 << 600000;
        QTest::newRow("poll x") << unset << unset << unset << QByteArray("x") << false << false << 0.0 << 600000;
        QTest::newRow("poll negative") << unset << unset << unset << QByteArray("-5000")
                                       << false << false << 0.0 << 600000;
        QTest::newRow("poll beyond int") << unset << unset << unset << QByteArray("3000000000")
                                         << false << false << 0.0 << 600000;
    }

    void switches()
    {
        QFETCH(QByteArray, testMode);
        QFETCH(QByteArray, realCamera);
        QFETCH(QByteArray, trackingInterval);
        QFETCH(QByteArray, pollInterval);
        QFETCH(bool, expectedTestMode);
        QFETCH(bool, expectedRealCamera);
        QFETCH(double, expectedOverride);
        QFETCH(int, expectedPollInterval);

        // Start from values that differ from every row's result, so stale state shows.
        qputenv("PN_TEENAGE_MUTANT_NINJA_TRACKER", "1");
        qputenv("PN_USE_REAL_CAMERA", "1");
        qputenv("PN_TRACKING_INTERVAL", "600");
        qputenv("PN_PROJECT_LIST_POLL_INTERVAL", "1234");
        Util::readDeveloperEnvironment();
        QCOMPARE(Util::projectListPollInterval(), 1234);

        setVariable("PN_TEENAGE_MUTANT_NINJA_TRACKER", testMode);
        setVariable("PN_USE_REAL_CAMERA", realCamera);
        setVariable("PN_TRACKING_INTERVAL", trackingInterval);
        setVariable("PN_PROJECT_LIST_POLL_INTERVAL", pollInterval);
        Util::readDeveloperEnvironment();

        QCOMPARE(Util::isTestMode(), expectedTestMode);
        QCOMPARE(Util::useRealCamera(), expectedRealCamera);
        QCOMPARE(Util::trackingIntervalOverride(), expectedOverride);
        QCOMPARE(Util::hasTrackingIntervalOverride(), expectedOverride != 0);
        QCOMPARE(Util::projectListPollInterval(), expectedPollInterval);
        QCOMPARE(Util::serviceProofMarginSeconds(), expectedTestMode ? 10 : 60);
    }
};

QTEST_GUILESS_MAIN(TestDeveloperEnvironment)
#include "test_developer_environment.moc"
