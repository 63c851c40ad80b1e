// Recording foreground applications as time slots and querying a period.
#include "tracking/applications/CTimeSlotList.h"

#include <QTest>

namespace {

const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
QDateTime at(int seconds)
{
    return t0.addSecs(seconds);
}

} // namespace

class TestTimeSlotList : public QObject
{
    Q_OBJECT

private slots:
    void sameApplicationGrowsOneSlot()
    {
        CTimeSlotList list;
        list.record(QStringLiteral("A"), at(0), at(0));
        list.record(QStringLiteral("A"), at(1), at(1));
        list.record(QStringLiteral("A"), at(2), at(2));
        QCOMPARE(list.items().size(), 1);
        QCOMPARE(list.items()[0].start, at(0));
        QCOMPARE(list.items()[0].end, at(2));
        QVERIFY(list.items()[0].open);
    }

    void switchClosesTheSlotAtTheSwitch()
    {
        CTimeSlotList list;
        list.record(QStringLiteral("A"), at(0), at(0));
        list.record(QStringLiteral("B"), at(5), at(5));
        QCOMPARE(list.items().size(), 2);
        QCOMPARE(list.items()[0].end, at(5));
        QVERIFY(!list.items()[0].open);
        QCOMPARE(list.items()[1].start, at(5));
        QCOMPARE(list.lastOpenApplication(), QStringLiteral("B"));

        // After a close the same application opens a new slot.
        list.closeLast(at(6));
        list.record(QStringLiteral("B"), at(8), at(8));
        QCOMPARE(list.items().size(), 3);
        QCOMPARE(list.items()[1].end, at(6));
    }

    void queryClipsToThePeriod()
    {
        CTimeSlotList list;
        list.record(QStringLiteral("A"), at(0), at(0));
        list.record(QStringLiteral("B"), at(100), at(100));
        list.record(QStringLiteral("C"), at(200), at(200));
        list.closeLast(at(300));

        const CTimeSlotList inside = list.query(at(10), at(20), at(1000));
        QCOMPARE(inside.items().size(), 1);
        QCOMPARE(inside.items()[0].application, QStringLiteral("A"));
        QCOMPARE(inside.items()[0].start, at(10));
        QCOMPARE(inside.items()[0].end, at(20));

        const CTimeSlotList across = list.query(at(50), at(250), at(1000));
        QCOMPARE(across.items().size(), 3);
        QCOMPARE(across.items()[0].start, at(50));
        QCOMPARE(across.items()[1].start, at(100));
        QCOMPARE(across.items()[2].end, at(250));

        // A slot that only touches the period is left out.
        const CTimeSlotList touching = list.query(at(100), at(150), at(1000));
        QCOMPARE(touching.items().size(), 1);
        QCOMPARE(touching.items()[0].application, QStringLiteral("B"));

        list.removeEndedBy(at(100));
        QCOMPARE(list.items().size(), 2);
    }

    void queryGrowsTheOpenSlotToNow()
    {
        CTimeSlotList list;
        list.record(QStringLiteral("A"), at(0), at(0));
        const CTimeSlotList result = list.query(at(0), at(500), at(60));
        QCOMPARE(result.items().size(), 1);
        QCOMPARE(result.items()[0].end, at(60));
        QVERIFY(result.items()[0].open);
    }
};

QTEST_GUILESS_MAIN(TestTimeSlotList)
#include "test_time_slot_list.moc"
