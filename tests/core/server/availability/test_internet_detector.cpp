// The Internet detector on whatever reachability backend loads here, and with
// reachability values fed in.
#include "core/server/availability/CInternetDetector.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTest>

using PN::Test::LogCapture;
using Reachability = QNetworkInformation::Reachability;

class TestInternetDetector : public QObject
{
    Q_OBJECT

private slots:
    void systemBackendOrAssumedOnline();
    void onlyOnlineCountsAsConnected_data();
    void onlyOnlineCountsAsConnected();
    void setConnectedForcesTheState();
};

// Runs first: the backend is loaded once per process.
void TestInternetDetector::systemBackendOrAssumedOnline()
{
    LogCapture log;
    CInternetDetector detector;
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!information) {
        qInfo("no QNetworkInformation backend here: the detector assumes a connection");
        QVERIFY(detector.isConnected());
        QCOMPARE(log.levelOf(QStringLiteral("QNetworkInformation unavailable, can not detect changes in Internet "
                                            "connectivity, assuming online")),
                 QxtLogger::WarningLevel);
        QVERIFY(log.count(QStringLiteral("Failed to load default QNetworkInformation backend"))
                    + log.count(QStringLiteral("Failed to load Reachability feature for QNetworkInformation backend"))
                == 1);
        QCOMPARE(log.count(QStringLiteral("Internet connection detected")), 1);
        return;
    }

    qInfo("QNetworkInformation backend: %s", qPrintable(information->backendName()));
    QCOMPARE(detector.isConnected(), information->reachability() == Reachability::Online);
    // The detector follows the backend's signal, and stops following it when destroyed.
    QSignalSpy changes(&detector, &CAbstractInternetDetector::connectionStateChanged);
    const bool before = detector.isConnected();
    emit information->reachabilityChanged(before ? Reachability::Disconnected : Reachability::Online);
    QCOMPARE(detector.isConnected(), !before);
    QCOMPARE(changes.count(), 1);
    {
        CInternetDetector shortLived;
    }
    emit information->reachabilityChanged(Reachability::Online);
    QVERIFY(detector.isConnected());
}

void TestInternetDetector::onlyOnlineCountsAsConnected_data()
{
    QTest::addColumn<Reachability>("first");
    QTest::addColumn<Reachability>("second");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("lines");       // after the first value
    QTest::addColumn<QList<bool>>("announced");     // after the first value

    const QString lost = QStringLiteral("Internet connection lost");
    const QString detected = QStringLiteral("Internet connection detected");
    QTest::newRow("online to disconnected") << Reachability::Online << Reachability::Disconnected << false
                                            << QStringList{lost} << QList<bool>{false};
    QTest::newRow("online to site") << Reachability::Online << Reachability::Site << false << QStringList{lost}
                                    << QList<bool>{false};
    QTest::newRow("online to local") << Reachability::Online << Reachability::Local << false << QStringList{lost}
                                     << QList<bool>{false};
    QTest::newRow("online to unknown") << Reachability::Online << Reachability::Unknown << false
                                       << QStringList{lost} << QList<bool>{false};
    QTest::newRow("online again") << Reachability::Online << Reachability::Online << true << QStringList{}
                                  << QList<bool>{};
    QTest::newRow("site to local") << Reachability::Site << Reachability::Local << false << QStringList{}
                                   << QList<bool>{};
    QTest::newRow("local to online") << Reachability::Local << Reachability::Online << true
                                     << QStringList{detected} << QList<bool>{true};
}

void TestInternetDetector::onlyOnlineCountsAsConnected()
{
    QFETCH(Reachability, first);
    QFETCH(Reachability, second);
    QFETCH(bool, connected);
    QFETCH(QStringList, lines);
    QFETCH(QList<bool>, announced);

    CInternetDetector detector(CInternetDetector::EBackend::None);
    QVERIFY(!detector.isConnected());
    detector.applyReachability(first);
    QCOMPARE(detector.isConnected(), first == Reachability::Online);

    LogCapture log;
    QSignalSpy changes(&detector, &CAbstractInternetDetector::connectionStateChanged);
    detector.applyReachability(second);
    QCOMPARE(detector.isConnected(), connected);
    QCOMPARE(log.texts(), lines);
    for (const QString& line : lines)
        QCOMPARE(log.levelOf(line), QxtLogger::InfoLevel);
    QList<bool> emitted;
    for (const auto& arguments : changes)
        emitted.append(arguments.at(0).toBool());
    QCOMPARE(emitted, announced);
}

void TestInternetDetector::setConnectedForcesTheState()
{
    CInternetDetector detector(CInternetDetector::EBackend::None);
    LogCapture log;
    QSignalSpy changes(&detector, &CAbstractInternetDetector::connectionStateChanged);

    detector.setConnected(true);
    QVERIFY(detector.isConnected());
    QCOMPARE(log.texts(), (QStringList{QStringLiteral("Setting Internet connection state to connected"),
                                       QStringLiteral("Internet connection detected")}));
    QCOMPARE(log.levelOf(QStringLiteral("Setting Internet connection state to connected")), QxtLogger::InfoLevel);

    // Already connected: only the "Setting" line.
    log.clear();
    detector.setConnected(true);
    QCOMPARE(log.texts(), QStringList{QStringLiteral("Setting Internet connection state to connected")});
    QCOMPARE(changes.count(), 1);

    log.clear();
    detector.setConnected(false);
    QVERIFY(!detector.isConnected());
    QCOMPARE(log.texts(), (QStringList{QStringLiteral("Setting Internet connection state to disconnected"),
                                       QStringLiteral("Internet connection lost")}));
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(1).at(0).toBool(), false);

    // The next reachability change overrides the forced state.
    detector.applyReachability(Reachability::Online);
    QVERIFY(detector.isConnected());
}

QTEST_GUILESS_MAIN(TestInternetDetector)
#include "test_internet_detector.moc"
