// The activity and requirement records: defaults, equality, meta types.
#include "core/api/ApiMetaTypes.h"
#include "core/api/SActivity.h"
#include "core/api/STrackingRequirements.h"
#include "core/server/CGetProjectListRequest.h"
#include "support/ServerFixture.h"

#include <QMetaObject>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using PN::Api::SActivity;
using PN::Api::STrackingRequirements;

namespace {

class CActivityReceiver : public QObject
{
    Q_OBJECT

public:
    SActivity received;
    PN::Api::ActivityId id = 0;

public slots:
    void take(PN::Api::ActivityId activityId, PN::Api::SActivity activity)
    {
        id = activityId;
        received = activity;
    }
};

SActivity sample()
{
    SActivity a;
    a.apiId = 7;
    a.projectId = 3;
    a.startTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    a.endTime = QDateTime::fromMSecsSinceEpoch(1'700'000'600'000);
    a.description = QStringLiteral("Report");
    a.offlineType = PN::Api::OfflineActivity;
    a.keyboardHits = 12;
    a.mouseClicks = -2;
    a.isRandomized = true;
    a.active = false;
    return a;
}

} // namespace

class TestTrackingRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const SActivity a;
        QCOMPARE(a.apiId, 0);
        QCOMPARE(a.projectId, 0);
        QVERIFY(a.active);
        QVERIFY(!a.isRandomized);
        QVERIFY(a.startTime.isNull() && a.endTime.isNull());
        QCOMPARE(a.offlineType, 0);
        QCOMPARE(a.keyboardHits, 0);

        const STrackingRequirements r;
        QVERIFY(!r.enforced && !r.screenshots && !r.keyboard && !r.mouse);
        QCOMPARE(r.screenshotsInterval, 0);
        QVERIFY(r.manualTimeEntry);
    }

    void activityEquality_data()
    {
        QTest::addColumn<qint64>("startShiftMs");
        QTest::addColumn<qint64>("endShiftMs");
        QTest::addColumn<bool>("equal");
        // The sample starts and ends on whole seconds.
        QTest::newRow("same") << qint64(0) << qint64(0) << true;
        QTest::newRow("start ms only") << qint64(999) << qint64(0) << true;
        QTest::newRow("end ms only") << qint64(0) << qint64(450) << true;
        QTest::newRow("start one second") << qint64(1000) << qint64(0) << false;
        QTest::newRow("end one second back") << qint64(0) << qint64(-1) << false;
    }

    void activityEquality()
    {
        QFETCH(qint64, startShiftMs);
        QFETCH(qint64, endShiftMs);
        QFETCH(bool, equal);
        const SActivity a = sample();
        SActivity b = a;
        b.startTime = b.startTime.addMSecs(startShiftMs);
        b.endTime = b.endTime.addMSecs(endShiftMs);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    void activityEqualityCoversEveryField()
    {
        const SActivity a = sample();
        const std::vector<std::function<void(SActivity&)>> changes{
            [](SActivity& x) { x.apiId = 8; },
            [](SActivity& x) { x.projectId = -1; },
            [](SActivity& x) { x.description += QLatin1Char(' '); },
            [](SActivity& x) { x.offlineType = 0; },
            [](SActivity& x) { x.seconds = 60; },
            [](SActivity& x) { x.keyboardHits = 13; },
            [](SActivity& x) { x.mouseClicks = -1; },
            [](SActivity& x) { x.isRandomized = false; },
            [](SActivity& x) { x.active = true; },
            [](SActivity& x) { x.endTime = QDateTime(); },
        };
        for (std::size_t i = 0; i < changes.size(); ++i) {
            SActivity b = a;
            changes[i](b);
            QVERIFY2(!(a == b), qPrintable(QString::number(i)));
        }
    }

    void requirementsEquality()
    {
        STrackingRequirements a;
        STrackingRequirements b;
        QVERIFY(a == b);
        b.screenshotsInterval = 10;
        QVERIFY(!(a == b));
        b = a;
        b.manualTimeEntry = false;
        QVERIFY(!(a == b));
    }

    // A project listed without a requirements object demands what the default record demands.
    void defaultRequirementsMatchProjectWithoutRequirements()
    {
        PN::Test::ServerFixture fixture;
        const int userId = fixture.backend.addUser(QStringLiteral("a@b.example"), QStringLiteral("pw"));
        fixture.tokenSource->token = fixture.backend.issueToken(userId);
        const int projectId = fixture.backend.addProject(QStringLiteral("Plain"), userId);
        fixture.backend.addMember(projectId, userId);
        const int strictId = fixture.backend.addProject(
            QStringLiteral("Strict"), userId, QJsonObject{{QStringLiteral("keyboard"), true}});
        fixture.backend.addMember(strictId, userId);

        const auto result = fixture.runAs<PN::Server::Request::SGetProjectListResult>(new CGetProjectListRequest);
        QVERIFY(result && result->success);
        bool seenPlain = false;
        for (const PN::Api::SProject& project : result->projects) {
            const STrackingRequirements requirements = PN::Api::trackingRequirements(project);
            if (project.id == projectId) {
                seenPlain = true;
                QVERIFY(requirements == STrackingRequirements());
            } else if (project.id == strictId) {
                QVERIFY(requirements.keyboard && requirements.enforced);
                QVERIFY(!(requirements == STrackingRequirements()));
            }
        }
        QVERIFY(seenPlain);
    }

    void metaTypes()
    {
        PN::Api::registerMetaTypes();
        for (const char* name : {"PN::Api::SActivity", "PN::Api::STrackingRequirements", "PN::Api::ActivityId",
                                 "PN::Api::ApiActivityId", "PN::Api::ActivityOfflineType", "PN::Api::ProjectId"})
            QVERIFY2(QMetaType::fromName(name).isValid(), name);

        const SActivity a = sample();
        QVERIFY(QVariant::fromValue(a).value<SActivity>() == a);
        STrackingRequirements r;
        r.mouse = true;
        QVERIFY(QVariant::fromValue(r).value<STrackingRequirements>() == r);

        // By value through a queued call by name into another thread.
        QThread thread;
        CActivityReceiver receiver;
        receiver.moveToThread(&thread);
        thread.start();
        QVERIFY(QMetaObject::invokeMethod(&receiver, "take", Qt::BlockingQueuedConnection,
                                          Q_ARG(PN::Api::ActivityId, 42), Q_ARG(PN::Api::SActivity, a)));
        thread.quit();
        thread.wait();
        QCOMPARE(receiver.id, 42);
        QVERIFY(receiver.received == a);
        QCOMPARE(receiver.received.startTime.toMSecsSinceEpoch(), a.startTime.toMSecsSinceEpoch());
    }
};

QTEST_GUILESS_MAIN(TestTrackingRecords)
#include "test_tracking_records.moc"
