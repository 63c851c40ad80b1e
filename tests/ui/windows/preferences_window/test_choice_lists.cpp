// The preference choice lists in normal mode, in developer test mode and with a
// tracking-interval override; the mode is read from the environment as at start.
#include "core/common/DeveloperEnvironment.h"
#include "core/settings/SettingBounds.h"
#include "ui/windows/preferences_window/ChoiceLists.h"

#include <QTest>


namespace {

QStringList L(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

using Lister = ChoiceItemList (*)();

QStringList texts(const ChoiceItemList& items)
{
    QStringList result;
    for (const SChoiceItem& item : items)
        result.append(item.text);
    return result;
}

// Values with their types: "0.25d" is a double, "5" an int.
QStringList typedValues(const ChoiceItemList& items)
{
    QStringList result;
    for (const SChoiceItem& item : items) {
        const bool isDouble = item.value.typeId() == QMetaType::Double;
        result.append(item.value.toString() + (isDouble ? QStringLiteral("d") : QString()));
    }
    return result;
}

void setMode(const QByteArray& testMode, const QByteArray& trackingInterval)
{
    if (testMode.isNull())
        qunsetenv("PN_TEENAGE_MUTANT_NINJA_TRACKER");
    else
        qputenv("PN_TEENAGE_MUTANT_NINJA_TRACKER", testMode);
    if (trackingInterval.isNull())
        qunsetenv("PN_TRACKING_INTERVAL");
    else
        qputenv("PN_TRACKING_INTERVAL", trackingInterval);
    Util::readDeveloperEnvironment();
}

const QString s = QStringLiteral("15 seconds");

} // namespace

class TestChoiceLists : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setMode(QByteArray(), QByteArray()); }

    void lists_data()
    {
        QTest::addColumn<QByteArray>("testMode");
        QTest::addColumn<QByteArray>("interval");
        QTest::addColumn<int>("list");
        QTest::addColumn<QStringList>("expectedTexts");
        QTest::addColumn<QStringList>("expectedValues");

        const QByteArray off;
        const QByteArray on("1");
        const QStringList minutes = L({"5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour"});
        const QStringList minuteValues = L({"5", "10", "15", "30", "60"});
        const QStringList testTexts = L({"15 seconds", "30 seconds", "2 minutes"});
        const QStringList testValues = L({"0.25d", "0.5d", "2"});

        QTest::newRow("tracking, normal") << off << off << 0 << minutes << minuteValues;
        QTest::newRow("tracking, test mode") << on << off << 0 << testTexts + minutes << testValues + minuteValues;
        QTest::newRow("tracking, override 30 s")
            << off << QByteArray("30") << 0 << L({"30 second(s)"}) + minutes
            << L({"0.5d"}) + minuteValues;
        QTest::newRow("tracking, override 90 min, test mode")
            << on << QByteArray("5400") << 0 << L({"1.5 hour(s)"}) + testTexts + minutes
            << L({"90d"}) + testValues + minuteValues;
        QTest::newRow("tracking, override 20 min")
            << off << QByteArray("1200") << 0 << L({"20 minute(s)"}) + minutes
            << L({"20d"}) + minuteValues;
        QTest::newRow("tracking, unreadable override ignored")
            << off << QByteArray("soon") << 0 << minutes << minuteValues;

        QTest::newRow("update interval, normal")
            << off << off << 1 << minutes + L({"Never"}) << minuteValues + L({"9999999"});
        QTest::newRow("update interval, test mode") << on << off << 1 << testTexts + minutes + L({"Never"})
                                                    << testValues + minuteValues + L({"9999999"});

        QStringList every;
        for (const QString& text : testTexts + minutes)
            every.append(QStringLiteral("Every ") + text);
        QTest::newRow("reminder, normal")
            << off << off << 5 << every.mid(3) + L({"Never"}) << minuteValues + L({"9999999"});
        QTest::newRow("reminder, test mode")
            << on << off << 5 << every + L({"Never"}) << testValues + minuteValues + L({"9999999"});

        const QStringList review = L({"5 seconds", "10 seconds", "15 seconds", "30 seconds", "1 minute"});
        const QStringList reviewValues = L({"5", "10", "15", "30", "60"});
        QTest::newRow("review time, normal") << off << off << 2 << review << reviewValues;
        QTest::newRow("review time, test mode unchanged") << on << off << 2 << review << reviewValues;

        QTest::newRow("idle timeout, normal")
            << off << off << 3 << minutes + L({"Never"}) << minuteValues + L({"9999999"});
        QTest::newRow("idle timeout, test mode")
            << on << off << 3 << L({"15 seconds", "30 seconds", "Minute and a half"}) + minutes
                   + L({"Never"})
            << L({"0.25d", "0.5d", "1.5d"}) + minuteValues + L({"9999999"});

        const QStringList scaling = L({"None", "Auto", "0.5", "1", "1.5", "2", "2.5", "3"});
        const QStringList scalingValues = L({"-1", "0", "0.5d", "1d", "1.5d", "2d", "2.5d", "3d"});
        QTest::newRow("scaling") << off << off << 4 << scaling << scalingValues;
        QTest::newRow("scaling, test mode unchanged") << on << off << 4 << scaling << scalingValues;
    }

    void lists()
    {
        QFETCH(QByteArray, testMode);
        QFETCH(QByteArray, interval);
        QFETCH(int, list);
        QFETCH(QStringList, expectedTexts);
        QFETCH(QStringList, expectedValues);
        const Lister listers[] = {trackingIntervalChoices, activityUpdateIntervalChoices, imageReviewTimeChoices,
                                  idleTimeoutChoices,      scalingFactorChoices,          reminderIntervalChoices};
        setMode(testMode, interval);
        const ChoiceItemList items = listers[list]();
        QCOMPARE(texts(items), expectedTexts);
        QCOMPARE(typedValues(items), expectedValues);
    }

    // Leaving test mode takes the short intervals away again.
    void modeChangesBetweenCalls()
    {
        setMode("1", QByteArray());
        QCOMPARE(trackingIntervalChoices().size(), 8);
        QCOMPARE(idleTimeoutChoices().size(), 9);
        setMode(QByteArray(), QByteArray());
        QCOMPARE(trackingIntervalChoices().size(), 5);
        QCOMPARE(idleTimeoutChoices().size(), 6);
    }

    // Stored values select items by value across int and double.
    void matching_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("tracking default 15") << 0 << QVariant(15) << "15 minutes";
        QTest::newRow("tracking 15.0 as double") << 0 << QVariant(15.0) << "15 minutes";
        QTest::newRow("update default 30") << 1 << QVariant(30) << "30 minutes";
        QTest::newRow("update never") << 1 << QVariant(9999999.0) << "Never";
        QTest::newRow("review default 10") << 2 << QVariant(10) << "10 seconds";
        QTest::newRow("idle default 10") << 3 << QVariant(10) << "10 minutes";
        QTest::newRow("scaling default 0") << 4 << QVariant(0) << "Auto";
        QTest::newRow("scaling 2 as int") << 4 << QVariant(2) << "2";
        QTest::newRow("scaling none") << 4 << QVariant(-1.0) << "None";
        QTest::newRow("no item") << 0 << QVariant(7) << QString();
        QTest::newRow("not a number") << 4 << QVariant(QStringLiteral("x")) << QString();
    }

    void matching()
    {
        QFETCH(int, list);
        QFETCH(QVariant, stored);
        QFETCH(QString, expectedText);
        const Lister listers[] = {trackingIntervalChoices, activityUpdateIntervalChoices, imageReviewTimeChoices,
                                  idleTimeoutChoices, scalingFactorChoices};
        const ChoiceItemList items = listers[list]();
        const int index = indexOfChoiceValue(items, stored);
        QCOMPARE(index < 0 ? QString() : items.at(index).text, expectedText);
    }

    // A value read from the settings file is kept exactly when the window
    // offers it: the bounds of the settings and the lists agree.
    void boundsAgreeWithTheLists_data()
    {
        QTest::addColumn<QByteArray>("testMode");
        QTest::newRow("normal") << QByteArray();
        QTest::newRow("test mode") << QByteArray("1");
    }

    void boundsAgreeWithTheLists()
    {
        using namespace PN::Core::Settings;
        QFETCH(QByteArray, testMode);
        setMode(testMode, QByteArray());
        const QList<QPair<Id, Lister>> lists{{TrackingInterval, trackingIntervalChoices},
                                             {ActivityDescriptionInterval, activityUpdateIntervalChoices},
                                             {ActivityDescriptionInterval, reminderIntervalChoices},
                                             {ImageReviewingTime, imageReviewTimeChoices},
                                             {IdleTimeout, idleTimeoutChoices}};
        QList<double> probes{-1, 0, 0.001, 1, 3, 7, 20, 45, 90, 120, 2147483647};
        setMode("1", QByteArray());
        for (const auto& [id, lister] : lists)
            for (const SChoiceItem& item : lister())
                probes.append(item.value.toDouble());
        setMode(testMode, QByteArray());
        for (const auto& [id, lister] : lists) {
            const ChoiceItemList items = lister();
            for (const double probe : std::as_const(probes))
                QVERIFY2(isAllowedValue(id, probe) == (indexOfChoiceValue(items, probe) >= 0),
                         qPrintable(QStringLiteral("setting %1, value %2").arg(int(id)).arg(probe)));
        }
        for (const SChoiceItem& item : scalingFactorChoices())
            QVERIFY(isAllowedValue(ScalingFactor, item.value));
    }

    void testModeQuarterMinuteMatches()
    {
        setMode("1", QByteArray());
        const ChoiceItemList items = activityUpdateIntervalChoices();
        QCOMPARE(items.at(indexOfChoiceValue(items, QVariant(0.25))).text, s);
    }
};

QTEST_GUILESS_MAIN(TestChoiceLists)
#include "test_choice_lists.moc"
