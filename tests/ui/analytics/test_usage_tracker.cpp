// Usage analytics of the running program: the real user session, project list
// and activity manager against the fake API server, events posted to the fake
// analytics endpoint.
#include "../../core/projects/ProjectListFixture.h"

#include "support/FakeAnalyticsEndpoint.h"
#include "support/LogCapture.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "ui/analytics/CUsageTracker.h"

#include "core/settings/CSetting.h"

#include <QJsonObject>
#include <QTest>
#include <memory>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

// init() creates this account but does not sign it in; tests that need a user do that themselves.
const QString kEmail = QStringLiteral("lin@example.com");
const QByteArray kKey = "k3yOfThirtyTwoLettersAndDigits00";

// Reports screenshot approvals as the snapshot manager does; it has no other part here.
class CApprovalSource : public CAbstractSnapshotManager
{
public:
    // The overrides do nothing. What the tests use is the inherited screenshotsApproved signal,
    // which they emit on this object directly.
    void takeSnapshot(PN::Api::ProjectId, PN::Api::ActivityId, PN::Api::ApiActivityId) override {}
    void setUserApproval(int, bool) override {}
    void removeOrphanedSnapshots(const std::vector<PN::Api::ActivityId>&) override {}
    std::vector<PN::Api::ActivityId> activitiesWithoutSnapshots(const std::vector<PN::Api::ActivityId>&) override
    {
        return {};
    }
    void uploadQueuedSnapshots() override {}
};

} // namespace

class TestUsageTracker : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAnalyticsEndpoint> endpoint;
    std::unique_ptr<ProjectListFixture> f;
    std::shared_ptr<CApprovalSource> snapshots;
    std::unique_ptr<CUsageTracker> tracker;
    int projectId = 0;

    // Returns a copy of what has arrived so far, in the order of events(), so it has to be called
    // again after each wait.
    QList<QJsonObject> eventsNamed(const QString& name) const
    {
        QList<QJsonObject> named;
        for (const QJsonObject& event : endpoint->events())
            if (event.value(QStringLiteral("event")).toString() == name)
                named.append(event);
        return named;
    }

private slots:
    void init()
    {
        endpoint = std::make_unique<FakeAnalyticsEndpoint>();
        QVERIFY(endpoint->start());
        qputenv("PN_USAGE_ANALYTICS_URL", endpoint->baseUrl().toUtf8());
        qputenv("PN_SEGMENT_AUTH_KEY", kKey);
        f = std::make_unique<ProjectListFixture>();
        const int user = f->backend.addUser(kEmail, QStringLiteral("secret"), QStringLiteral("Lin"));
        projectId = f->backend.addProject(QStringLiteral("Kernel"), user);
        // Switched on explicitly, so that the tests do not depend on the default of the setting.
        f->settings->setting(SendUsageStatistics)->setValue(true);
        snapshots = std::make_shared<CApprovalSource>();
        tracker = std::make_unique<CUsageTracker>(
            CUsageTracker::Deps(f->user, f->settings, f->nam, f->availability, snapshots, f->manager));
    }

    void cleanup()
    {
        // The tracker goes before the session, settings and activity manager it was given, and the
        // endpoint outlives them both, so it is still there for requests made during teardown.
        tracker.reset();
        f.reset();
        endpoint.reset();
        qunsetenv("PN_USAGE_ANALYTICS_URL");
        qunsetenv("PN_SEGMENT_AUTH_KEY");
    }

    // The limit holds for the whole process, so no other test in this program may trigger the
    // launch event: if one ran earlier, nothing would arrive here.
    void launchEventOncePerProcess()
    {
        tracker->trackDesktopClientLaunched();
        QVERIFY(endpoint->waitForEvents(1));
        const SRecordedRequest request = endpoint->trackRequests().first();
        QCOMPARE(request.verb, QByteArray("POST"));
        QCOMPARE(request.header("Authorization"), QByteArray("Basic ") + kKey.toBase64());
        const QJsonObject event = endpoint->events().first();
        QCOMPARE(event.value(QStringLiteral("event")).toString(), QStringLiteral("Desktop Client Launched"));
        QVERIFY(event.value(QStringLiteral("properties")).toObject().contains(QStringLiteral("totalDisplayCount")));
        // Nobody is signed in yet at launch.
        QVERIFY(!event.contains(QStringLiteral("userId")));

        // A second call, even from another tracker, sends nothing.
        tracker->trackDesktopClientLaunched();
        auto other = std::make_unique<CUsageTracker>(
            CUsageTracker::Deps(f->user, f->settings, f->nam, f->availability, snapshots, f->manager));
        other->trackDesktopClientLaunched();
        // The absence of a request cannot be waited for, so a fixed pause gives a second one time
        // to arrive.
        QTest::qWait(500);
        QCOMPARE(endpoint->trackRequests().size(), 1);
    }

    void controlEventCarriesTheSignedInUser()
    {
        QVERIFY(f->signIn(kEmail));
        LogCapture log;
        tracker->trackUiControlInteracted("Button", "Sign In");
        QVERIFY(endpoint->waitForEvents(1));
        const QJsonObject event = endpoint->events().first();
        // The whole object is compared, so an additional property fails too.
        QCOMPARE(event.value(QStringLiteral("properties")).toObject(),
                 QJsonObject({{QStringLiteral("controlType"), QStringLiteral("Button")},
                              {QStringLiteral("title"), QStringLiteral("Sign In")}}));
        QCOMPARE(event.value(QStringLiteral("userId")).toString(), QStringLiteral("tracker-%1").arg(f->user->userId()));
        QCOMPARE(log.count(QStringLiteral("Sending usage statistics: UI Control Interacted, type: Button, title: Sign In")), 1);
    }

    void spansPerDescription()
    {
        // The project list has to be fetched as well, because the activity below is created in one
        // of its projects.
        QVERIFY(f->signInAndFetch(kEmail));
        const PN::Api::ActivityId id = f->manager->createActivity(projectId, QStringLiteral("A"), false);
        QVERIFY(id != 0);
        emit snapshots->screenshotsApproved(id, {QSize(1920, 1080), QSize(1280, 1024)});
        // An approval without any image. It keeps its place in the resolutions as an empty pair of
        // brackets, since the outer list has one entry for each approval.
        emit snapshots->screenshotsApproved(id, {});
        f->manager->setKeyboardHits(id, 12);
        f->manager->setMouseClicks(id, 3);
        f->manager->updateEndTime(id);
        QTest::qWait(300);
        // Approvals, input counts and a new end time only add to the open span; they send nothing.
        QVERIFY(eventsNamed(QStringLiteral("Time Tracked")).isEmpty());

        // Created before the description changes, because the end time of the first span is read
        // from the update that this change causes.
        QSignalSpy updated(f->manager.get(), &CAbstractActivityManager::activityUpdated);
        f->manager->setDescription(id, QStringLiteral("B"), true);
        QTRY_COMPARE_WITH_TIMEOUT(eventsNamed(QStringLiteral("Time Tracked")).size(), 1, 10000);
        // Taken before finishActivity(), which emits a later update. Read afterwards, both end
        // times would be the same and the duration check below would expect 0.
        const PN::Api::SActivity atChange = updated.last().at(1).value<PN::Api::SActivity>();
        f->manager->finishActivity(id);
        QTRY_COMPARE_WITH_TIMEOUT(eventsNamed(QStringLiteral("Time Tracked")).size(), 2, 10000);
        const PN::Api::SActivity atEnd = updated.last().at(1).value<PN::Api::SActivity>();

        const QJsonObject first = eventsNamed(QStringLiteral("Time Tracked")).at(0).value(QStringLiteral("properties")).toObject();
        // The event describes the span that was closed, so it carries the old description although
        // the activity already has the new one.
        QCOMPARE(first.value(QStringLiteral("description")).toString(), QStringLiteral("A"));
        QCOMPARE(first.value(QStringLiteral("projectId")).toInt(), projectId);
        QCOMPARE(first.value(QStringLiteral("trackingSource")).toString(), QStringLiteral("Desktop Client"));
        QCOMPARE(first.value(QStringLiteral("screenshots")).toObject(),
                 QJsonObject({{QStringLiteral("count"), 2},
                              {QStringLiteral("resolutions"), QStringLiteral("[[1920x1080,1280x1024],[]]")}}));
        QCOMPARE(first.value(QStringLiteral("keyboardHitsCount")).toInt(), 12);
        QCOMPARE(first.value(QStringLiteral("mouseClicksCount")).toInt(), 3);

        const QJsonObject second = eventsNamed(QStringLiteral("Time Tracked")).at(1).value(QStringLiteral("properties")).toObject();
        QCOMPARE(second.value(QStringLiteral("description")).toString(), QStringLiteral("B"));
        // Screenshots start again from none with each span, while the keyboard count below is
        // still 12 although no key was added after the change: it is the running total of the
        // activity.
        QCOMPARE(second.value(QStringLiteral("screenshots")).toObject().value(QStringLiteral("count")).toInt(), 0);
        QCOMPARE(second.value(QStringLiteral("keyboardHitsCount")).toInt(), 12);
        // Only the time since the description changed. With the change at 10 s and the end at 13 s
        // this is 3, not 13.
        QCOMPARE(qint64(second.value(QStringLiteral("duration")).toDouble()), atChange.endTime.secsTo(atEnd.endTime));
    }

    void nothingWhenSwitchedOffOrUnreachable()
    {
        QVERIFY(f->signInAndFetch(kEmail));
        f->settings->setting(SendUsageStatistics)->setValue(false);
        tracker->trackUiControlInteracted("Button", "Off");
        // Creating and finishing an activity would send a Time Tracked event if statistics were
        // on.
        const PN::Api::ActivityId id = f->manager->createActivity(projectId, QStringLiteral("A"), false);
        f->manager->finishActivity(id);
        // Switched back on before the server becomes unreachable, so that the second event is
        // stopped by availability alone. It also shows that the events dropped earlier are not
        // sent later.
        f->settings->setting(SendUsageStatistics)->setValue(true);
        f->availability->setAvailable(false);
        tracker->trackUiControlInteracted("Button", "Unreachable");
        QTest::qWait(500);
        QCOMPARE(endpoint->trackRequests().size(), 0);
    }
};

// Needs a GUI application, unlike the sender's test, because the launch event counts the real
// displays.
QTEST_MAIN(TestUsageTracker)
#include "test_usage_tracker.moc"
