// Legacy proof records: parsing every record form, rebuilding activities,
// end-time updates to the server, loading per user and dropping the tables.
#include "ActivityDbFixture.h"
#include "LegacyTables.h"
#include "support/LogCapture.h"
#include "tracking/activity/CLegacyProofStorage.h"
#include "tracking/activity/LegacyActivityId.h"

#include <QTest>

using namespace PN::Test;
using PN::Tracking::legacyActivityId;

namespace {

const QString Email = QStringLiteral("ann@example.org");

QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2020, 3, 4), QTime(hour, minute));
}

SLegacyProof proof(const QString& id, const QString& activity, QDateTime start, QDateTime end)
{
    SLegacyProof p;
    p.id = id;
    p.activityId = activity;
    p.startTime = start;
    p.endTime = end;
    return p;
}

} // namespace

class TestLegacyProofStorage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ActivityDbFixture> m_f;
    std::shared_ptr<CLegacyProofStorage> m_storage;

    void putProof(const QString& table, const SLegacyProof& p, EProofGroups groups = EProofGroups::WithService)
    {
        if (!m_f->database->tableExists(table))
            createKeyValueTable(*m_f->database, table);
        putKeyValue(*m_f->database, table, p.id, legacyProofBlob(p, groups));
    }

private slots:
    void init()
    {
        m_f = std::make_unique<ActivityDbFixture>();
        m_storage = std::make_shared<CLegacyProofStorage>(
            CLegacyProofStorage::Deps(m_f->database, m_f->server.communicator));
    }

    void cleanup()
    {
        m_storage.reset();
        m_f.reset();
    }

    // Fields absent from a short record take their defaults; counts are never negative.
    void parseRecordForms_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("withImages");
        QTest::newRow("first 11 fields, no images") << int(EProofGroups::Base) << false;
        QTest::newRow("first 11 fields, images") << int(EProofGroups::Base) << true;
        QTest::newRow("with flags") << int(EProofGroups::WithFlags) << true;
        QTest::newRow("with service") << int(EProofGroups::WithService) << true;
    }

    void parseRecordForms()
    {
        QFETCH(int, groups);
        QFETCH(bool, withImages);
        SLegacyProof written = proof(QStringLiteral("p1"), QStringLiteral("act-1"), at(9, 0), at(9, 10));
        written.activityApiId = 555;
        written.extraNumber1 = 8;
        written.extraText1 = QStringLiteral("x");
        written.keyboardHits = -5;
        written.mouseClicks = 17;
        if (withImages)
            written.screenshotUrl = QUrl(QStringLiteral("https://img.example/s.png"));
        written.projectId = 42;
        written.isRandomized = true;
        written.screenshotBlurred = true;
        written.camerashotBlurred = true;
        written.userGenerated = false;
        written.noImages = false;
        written.extraText2 = QStringLiteral("y");
        written.extraNumber2 = 3;
        written.service = true;

        const SLegacyProof read = CLegacyProofStorage::parseProof(legacyProofBlob(written, EProofGroups(groups)));
        QCOMPARE(read.id, written.id);
        QCOMPARE(read.activityId, written.activityId);
        QCOMPARE(read.activityApiId, 555);
        QCOMPARE(read.extraNumber1, 8);
        QCOMPARE(read.extraText1, written.extraText1);
        QCOMPARE(read.startTime, written.startTime);
        QCOMPARE(read.endTime, written.endTime);
        QCOMPARE(read.screenshotUrl, written.screenshotUrl);
        QCOMPARE(read.keyboardHits, 0);
        QCOMPARE(read.mouseClicks, 17);

        const bool flags = groups != int(EProofGroups::Base);
        QCOMPARE(read.projectId, flags ? 42 : 0);
        QCOMPARE(read.isRandomized, flags);
        QCOMPARE(read.screenshotBlurred, flags);
        QCOMPARE(read.camerashotBlurred, flags);
        QCOMPARE(read.userGenerated, !flags);
        QCOMPARE(read.noImages, flags ? false : !withImages);
        QCOMPARE(read.extraText2, flags ? QStringLiteral("y") : QString());
        QCOMPARE(read.extraNumber2, flags ? 3 : -1);
        QCOMPARE(read.service, groups == int(EProofGroups::WithService));
    }

    void loadReadsBothTablesInOrderWithLogLines()
    {
        putProof(Email + QStringLiteral("_offline_proof"),
                 proof(QStringLiteral("off"), QStringLiteral("a"), at(8, 0), at(8, 5)));
        putProof(Email + QStringLiteral("_proof"), proof(QStringLiteral("on"), QStringLiteral("a"), at(9, 0), at(9, 5)));

        LogCapture log;
        m_storage->load(Email);
        const std::vector<SLegacyProof> loaded = m_storage->proofs();
        QCOMPARE(loaded.size(), std::size_t(2));
        QCOMPARE(loaded[0].id, QStringLiteral("on"));
        QCOMPARE(loaded[1].id, QStringLiteral("off"));
        QCOMPARE(log.count(QStringLiteral("Loading legacy proof storage: ") + Email + QStringLiteral("_proof")), 1);
        QCOMPARE(log.count(QStringLiteral("Loading legacy proof storage: ") + Email + QStringLiteral("_offline_proof")),
                 1);
        const QString line = QStringLiteral(
                                 "Loaded legacy proof, id: on, activity id: a, activity API id: 0, project id: 0, "
                                 "start time: %1, end time: %2, screenshot URL: '', camerashot URL: '', "
                                 "screenshot blurred: 0, camerashot blurred: 0, keyboard hits: 0, mouse clicks: 0, "
                                 "user generated: 1, service: 0")
                                 .arg(at(9, 0).toString(Qt::TextDate), at(9, 5).toString(Qt::TextDate));
        QCOMPARE(log.count(line), 1);
    }

    void missingTablesAreSkippedSilently()
    {
        LogCapture log;
        m_storage->load(Email);
        QVERIFY(m_storage->proofs().empty());
        QVERIFY(m_storage->activities().empty());
        for (const QString& text : log.texts())
            QVERIFY2(!text.startsWith(QLatin1String("Loading legacy")), qPrintable(text));
        QVERIFY(m_f->db.errors->fatalMessage().isEmpty());
    }

    void secondUserReplacesFirst()
    {
        const QString other = QStringLiteral("bob@example.org");
        putProof(Email + QStringLiteral("_proof"), proof(QStringLiteral("ann1"), QStringLiteral("a"), at(9, 0), at(9, 5)));
        putProof(other + QStringLiteral("_proof"), proof(QStringLiteral("bob1"), QStringLiteral("b"), at(9, 0), at(9, 5)));
        m_storage->load(Email);
        m_storage->load(other);
        const auto loaded = m_storage->proofs();
        QCOMPARE(loaded.size(), std::size_t(1));
        QCOMPARE(loaded[0].id, QStringLiteral("bob1"));
    }

    void activitiesRebuiltFromRecords()
    {
        SLegacyProof late = proof(QStringLiteral("p1"), QStringLiteral("act"), at(10, 0), at(10, 15));
        late.keyboardHits = 5;
        late.mouseClicks = 2;
        late.projectId = 7;
        late.isRandomized = false;
        SLegacyProof early = proof(QStringLiteral("p2"), QStringLiteral("act"), at(9, 0), at(9, 15));
        early.keyboardHits = 10;
        early.mouseClicks = 1;
        early.activityApiId = 900;
        early.projectId = 0;         // keeps the project of the other record
        early.isRandomized = true;   // the last record wins
        SLegacyProof other = proof(QStringLiteral("p3"), QStringLiteral("other"), at(11, 0), at(11, 1));
        other.activityApiId = 901;
        putProof(Email + QStringLiteral("_proof"), late);
        putProof(Email + QStringLiteral("_offline_proof"), early);
        putProof(Email + QStringLiteral("_offline_proof"), other);
        m_storage->load(Email);

        const auto activities = m_storage->activities();
        QCOMPARE(activities.size(), std::size_t(2));
        const PN::Api::SActivity a = activities.at(legacyActivityId(QStringLiteral("act")));
        QCOMPARE(a.startTime, at(9, 0));
        QCOMPARE(a.endTime, at(10, 15));
        QCOMPARE(a.keyboardHits, 15);
        QCOMPARE(a.mouseClicks, 3);
        QCOMPARE(a.apiId, 900);
        QCOMPARE(a.projectId, 7);
        QVERIFY(a.isRandomized);
        QCOMPARE(a.offlineType, 2);
        QVERIFY(!a.active);
        QVERIFY(a.description.isEmpty());
        QCOMPARE(a.seconds, 0);
        QCOMPARE(activities.at(legacyActivityId(QStringLiteral("other"))).apiId, 901);
    }

    void legacyIdIsSeedZeroHash()
    {
        const QString text = QStringLiteral("{5e1c-legacy}");
        QCOMPARE(legacyActivityId(text), PN::Api::ActivityId(qHash(QStringView(text), size_t(0))));
        QCOMPARE(legacyActivityId(text), legacyActivityId(QString(text)));
    }

    // Only activities the server knows and that have an end get an update; never "/activities/0/track".
    void sendActivityUpdates()
    {
        const int userId = m_f->server.backend.addUser(Email, QStringLiteral("pw"));
        m_f->server.tokenSource->token = m_f->server.backend.issueToken(userId);

        CAbstractLegacyProofStorage::Activities activities;
        PN::Api::SActivity known;
        known.apiId = 4321;
        known.endTime = at(12, 0);
        known.description = QStringLiteral("never sent");
        activities[1] = known;
        PN::Api::SActivity noEnd = known;
        noEnd.apiId = 4322;
        noEnd.endTime = QDateTime();
        activities[2] = noEnd;
        PN::Api::SActivity noServerId = known;
        noServerId.apiId = 0;
        activities[3] = noServerId;

        LogCapture log;
        m_storage->sendActivityUpdates(activities);
        QVERIFY(m_f->server.server.waitForRequests(1, 10000));
        QTest::qWait(300);
        const auto requests = m_f->server.server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].verb, QByteArray("PUT"));
        QCOMPARE(requests[0].path, QStringLiteral("/activities/4321/track"));
        QVERIFY(requests[0].hasFormValue(QStringLiteral("end_time")));
        QVERIFY(!requests[0].hasFormValue(QStringLiteral("description")));
        QCOMPARE(log.count(QStringLiteral("Updating legacy activity 1 end time to %1")
                               .arg(at(12, 0).toString(Qt::TextDate))),
                 1);
    }

    void clearForgetsAndDropsTables()
    {
        putProof(Email + QStringLiteral("_proof"), proof(QStringLiteral("a"), QStringLiteral("x"), at(9, 0), at(9, 5)));
        putProof(Email + QStringLiteral("_offline_proof"),
                 proof(QStringLiteral("b"), QStringLiteral("x"), at(9, 0), at(9, 5)));
        m_storage->load(Email);
        QCOMPARE(m_storage->proofs().size(), std::size_t(2));
        m_storage->clear();
        QVERIFY(m_storage->proofs().empty());
        QVERIFY(!m_f->database->tableExists(Email + QStringLiteral("_proof")));
        QVERIFY(!m_f->database->tableExists(Email + QStringLiteral("_offline_proof")));
        QVERIFY(m_f->db.errors->fatalMessage().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLegacyProofStorage)
#include "test_legacy_proof_storage.moc"
