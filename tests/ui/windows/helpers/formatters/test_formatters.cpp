/*
 * Checks the texts made from a number of seconds: a long and a short duration, and a label that
 * joins a day to a time. Both duration texts are built from the parts returned by the virtual
 * split, so one test replaces split and expects both to change. The other tests run over tables
 * whose rows hold the input and the exact text, including padding and trailing spaces.
 */
#include "ui/windows/helpers/formatters/CStandardTimeDurationStringifier.h"
#include "ui/windows/helpers/formatters/CStandardTimeLabelStringifier.h"

#include <QTest>

namespace {
constexpr int kDay = 86400;
}

class TestFormatters : public QObject
{
    Q_OBJECT

private slots:
    void durations_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("longText");
        QTest::addColumn<QString>("shortText");
        QTest::newRow("0") << 0 << "0:00" << "0 s";
        // The short text shows seconds, unpadded, only below one minute. From 60 on they are
        // dropped, so 60 and 61 both read "01 m".
        QTest::newRow("45") << 45 << "0:45" << "45 s";
        QTest::newRow("59") << 59 << "0:59" << "59 s";
        QTest::newRow("60") << 60 << "1:00" << "01 m";
        QTest::newRow("61") << 61 << "1:01" << "01 m";
        QTest::newRow("3599") << 3599 << "59:59" << "59 m";
        // The hour part brings its own trailing space and zero minutes are left out, hence "01 h "
        // with a space at the end. The day part behaves alike in "1 d ".
        QTest::newRow("3600") << 3600 << "1:00:00" << "01 h ";
        QTest::newRow("3660") << 3660 << "1:01:00" << "01 h 01 m";
        QTest::newRow("two hours") << 7200 << "2:00:00" << "02 h ";
        QTest::newRow("day less a second") << kDay - 1 << "23:59:59" << "23 h 59 m";
        QTest::newRow("one day") << kDay << "1 day, 0:00" << "1 d ";
        QTest::newRow("1d 1h 1m 1s") << kDay + 3661 << "1 day, 1:01:01" << "1 d 01 h 01 m";
        // Minutes unpadded and seconds padded below an hour: five minutes read 5:00.
        QTest::newRow("2d 5m") << 2 * kDay + 300 << "2 days, 5:00" << "2 d 05 m";
        // Zero hours are left out of the long text even after a day, and five seconds are too few
        // for the short text to show anything but the day.
        QTest::newRow("1d 5s") << kDay + 5 << "1 day, 0:05" << "1 d ";
        QTest::newRow("2d 1h 5m 7s") << 2 * kDay + 3907 << "2 days, 1:05:07" << "2 d 01 h 05 m";
    }

    void durations()
    {
        QFETCH(int, seconds);
        QFETCH(QString, longText);
        QFETCH(QString, shortText);
        const CStandardTimeDurationStringifier stringifier;
        QCOMPARE(stringifier.toLongString(seconds), longText);
        QCOMPARE(stringifier.toShortString(seconds), shortText);
    }

    void splitFeedsBothTexts()
    {
        // An override of split changes both texts.
        struct Fixed : CStandardTimeDurationStringifier
        {
            // Ignores its argument, so the 10 and 100 passed below cannot influence the result;
            // unsplit they would read "0:10" and "01 m".
            STimeDurationParts split(int) const override { return {3, 4, 5, 6}; }
        } fixed;
        QCOMPARE(fixed.toLongString(10), QStringLiteral("3 days, 4:05:06"));
        QCOMPARE(fixed.toShortString(100), QStringLiteral("3 d 04 h 05 m"));
        const STimeDurationParts parts = CStandardTimeDurationStringifier().split(kDay + 3661);
        QCOMPARE(parts.days, 1);
        QCOMPARE(parts.hours, 1);
        QCOMPARE(parts.minutes, 1);
        QCOMPARE(parts.seconds, 1);
    }

    void timeLabels_data()
    {
        // The words today, yesterday and tomorrow depend on the current date, so these rows are
        // built from it. The clock time of dateTime does not appear in the label: noon with 3900
        // seconds gives 01:05.
        const QDate today = QDate::currentDate();
        const QTime noon(12, 0);
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("label");
        // Zero and negative seconds give an empty label, without even the day.
        QTest::newRow("zero") << QDateTime(today, noon) << 0 << "";
        QTest::newRow("negative") << QDateTime(today, noon) << -5 << "";
        QTest::newRow("today") << QDateTime(today, noon) << 3900 << "today 01:05";
        QTest::newRow("yesterday") << QDateTime(today.addDays(-1), noon) << 9000 << "yesterday 02:30";
        QTest::newRow("tomorrow") << QDateTime(today.addDays(1), noon) << 60 << "tomorrow 00:01";
        const QDate earlier = today.addDays(-2);
        // Month names are expected in English. month() counts from 1, hence the - 1 at the lookup.
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // 3700 seconds are 1 h 1 min 40 s; the label drops the 40 seconds.
        QTest::newRow("two days ago") << QDateTime(earlier, noon) << 3700
                                      << QStringLiteral("on %1, %2 01:01")
                                             .arg(QLatin1String(months[earlier.month() - 1]))
                                             .arg(earlier.day());
        QTest::newRow("May is not cut") << QDateTime(QDate(2019, 5, 7), noon) << 60 << "on May, 7 00:01";
        QTest::newRow("September cut") << QDateTime(QDate(2020, 9, 17), noon) << 60 << "on Sep, 17 00:01";
        // 90000 seconds are 25 hours. The time part wraps at 24 and shows 01:00, while the day
        // stays as given.
        QTest::newRow("25 hours wrap") << QDateTime(today, noon) << 25 * 3600 << "today 01:00";
    }

    void timeLabels()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(int, seconds);
        QFETCH(QString, label);
        QCOMPARE(CStandardTimeLabelStringifier().toString(dateTime, seconds), label);
    }
};

QTEST_GUILESS_MAIN(TestFormatters)
#include "test_formatters.moc"
