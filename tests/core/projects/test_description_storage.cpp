// The description store against a real database file and a real sign-in:
// ranking, search, the per-project limit, the stored blob, damaged blobs, the
// two older layouts and the per-user tables.
#include "ProjectsFixture.h"

#include "core/projects/CDescriptionStorageDb.h"
#include "support/LogCapture.h"

#include <QtEndian>

using namespace PN::Test;
using Texts = std::vector<QString>;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBob = QStringLiteral("bob@example.com");

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray be64(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// One entry as the stored format lays it out, written by hand.
QByteArray entryBytes(const QString& text, qint32 useCount, qint64 lastUsed)
{
    QByteArray bytes = be32(quint32(text.size() * 2));
    for (QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    return bytes + be32(quint32(useCount)) + be64(quint64(lastUsed));
}

} // namespace

class TestDescriptionStorage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<ProjectsFixture>();
        m_fixture->backend.addUser(kAnn, QStringLiteral("secret"));
        m_fixture->backend.addUser(kBob, QStringLiteral("secret"));
        m_store = std::make_shared<CDescriptionStorageDb>(
            CDescriptionStorageDb::Deps(m_fixture->user, m_fixture->database));
        m_time = 1'700'000'000'000;
        m_store->setClock([this] { return ++m_time; });
    }
    void cleanup()
    {
        m_store.reset();
        m_fixture.reset();
    }

    void rankingAndLastDescription()
    {
        QVERIFY(m_fixture->signIn(kAnn));
        m_store->addDescription(5, QStringLiteral("Fix login"));
        m_store->addDescription(5, QStringLiteral("Fix login"));
        m_store->addDescription(5, QStringLiteral("Write docs"));
        QCOMPARE(m_store->descriptions(5), (Texts{QStringLiteral("Fix login"), QStringLiteral("Write docs")}));
        QCOMPARE(m_store->lastDescription(5), QStringLiteral("Write docs"));
        QCOMPARE(m_store->lastDescription(6), QString());
        QVERIFY(m_store->descriptions(6).empty());

        // An empty description hides the last one until a text is entered again.
        m_store->addDescription(5, QString());
        QCOMPARE(m_store->lastDescription(5), QString());
        m_store->addDescription(5, QStringLiteral("Write docs"));
        QCOMPARE(m_store->lastDescription(5), QStringLiteral("Write docs"));

        m_store->removeDescription(5, QStringLiteral("Write docs"));
        m_store->removeDescription(5, QStringLiteral("not stored"));
        QCOMPARE(m_store->descriptions(5), (Texts{QStringLiteral("Fix login")}));
        // The empty entry is later than what remains.
        QCOMPARE(m_store->lastDescription(5), QString());
    }

    void searchPutsPrefixMatchesFirst()
    {
        QVERIFY(m_fixture->signIn(kAnn));
        for (int i = 0; i < 3; ++i)
            m_store->addDescription(5, QStringLiteral("Write docs"));
        m_store->addDescription(5, QStringLiteral("Docs review"));
        m_store->addDescription(5, QStringLiteral("Update DOCX"));
        m_store->addDescription(5, QStringLiteral("Update DOCX"));
        m_store->addDescription(5, QStringLiteral("Plan sprint"));
        QCOMPARE(m_store->findDescriptions(5, QStringLiteral("doc")),
                 (Texts{QStringLiteral("Docs review"), QStringLiteral("Write docs"), QStringLiteral("Update DOCX")}));
        QCOMPARE(m_store->findDescriptions(5, QString()).size(), size_t(4));
        QVERIFY(m_store->findDescriptions(5, QStringLiteral("zzz")).empty());
    }

    void limitDropsTheLeastRecentlyUsed()
    {
        QVERIFY(m_fixture->signIn(kAnn));
        m_store->addDescription(7, QStringLiteral("keep"));
        m_store->addDescription(7, QStringLiteral("old"));
        m_store->addDescription(7, QStringLiteral("keep")); // used more often but after "old"
        for (int i = 0; i < 98; ++i)
            m_store->addDescription(7, QStringLiteral("text %1").arg(i));
        QCOMPARE(m_store->descriptions(7).size(), size_t(100));
        m_store->addDescription(7, QStringLiteral("text 5")); // already stored: nothing removed
        QCOMPARE(m_store->descriptions(7).size(), size_t(100));
        m_store->addDescription(7, QStringLiteral("newest"));
        const Texts texts = m_store->descriptions(7);
        QCOMPARE(texts.size(), size_t(100));
        QVERIFY(std::find(texts.begin(), texts.end(), QStringLiteral("old")) == texts.end());
        QVERIFY(std::find(texts.begin(), texts.end(), QStringLiteral("keep")) != texts.end());
        QVERIFY(std::find(texts.begin(), texts.end(), QStringLiteral("newest")) != texts.end());

        // What was stored comes back after signing in again.
        QVERIFY(m_fixture->signOff());
        QVERIFY(m_store->descriptions(7).empty());
        QVERIFY(m_fixture->signIn(kAnn));
        QCOMPARE(m_store->descriptions(7), texts);
    }

    void blobIsBigEndianDataStream()
    {
        QVERIFY(m_fixture->signIn(kAnn));
        m_store->addDescription(3, QStringLiteral("Ab"));
        m_store->addDescription(3, QStringLiteral("Ab"));
        QList<QVariantList> rows;
        QVERIFY(m_fixture->database->get(kAnn + QStringLiteral("_activity_descriptions"),
                                         {QStringLiteral("projectId"), QStringLiteral("activityDescriptions")}, rows));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toInt(), 3);
        QCOMPARE(rows.at(0).at(1).toByteArray(), be32(1) + entryBytes(QStringLiteral("Ab"), 2, m_time));
        QCOMPARE(m_fixture->database->getTableVersion(kAnn + QStringLiteral("_activity_descriptions")), 2);
    }

    // Hand-written blobs are read as specified; damaged ones are logged and
    // read as empty without harming the others.
    void storedBlobsAreReadAndDamageIsContained()
    {
        const QString table = kAnn + QStringLiteral("_activity_descriptions");
        m_fixture->database->createTable(table, QStringLiteral("projectId"),
                                         {QStringLiteral("projectId"), QStringLiteral("activityDescriptions")},
                                         {QStringLiteral("INTEGER"), QStringLiteral("BLOB")}, 2);
        const QByteArray good = be32(2) + entryBytes(QStringLiteral("Alpha"), 1, 50) + entryBytes(QStringLiteral("Beta"), 4, 10);
        const QList<QVariantList> rows{
            {1, good},
            {2, be32(0x7fffffff) + entryBytes(QStringLiteral("x"), 1, 1)},          // count beyond the bytes
            {3, be32(0xffffffff)},                                                 // negative count
            {4, be32(1) + be32(0x7ffffffe) + QByteArray(12, '\0')},                // text beyond the bytes
            {5, be32(2) + entryBytes(QStringLiteral("whole"), 1, 1) + QByteArray(3, '\1')}, // cut short
            {6, be32(0)},
        };
        m_fixture->database->put(table, {QStringLiteral("projectId"), QStringLiteral("activityDescriptions")}, rows);

        LogCapture log;
        QVERIFY(m_fixture->signIn(kAnn));
        QCOMPARE(m_store->descriptions(1), (Texts{QStringLiteral("Beta"), QStringLiteral("Alpha")}));
        QCOMPARE(m_store->lastDescription(1), QStringLiteral("Alpha"));
        for (int project : {2, 3, 4, 5, 6})
            QVERIFY2(m_store->descriptions(project).empty(), qPrintable(QString::number(project)));
        int damaged = 0;
        for (const QString& text : log.texts())
            damaged += text.startsWith(QStringLiteral("Damaged activity descriptions of project")) ? 1 : 0;
        QCOMPARE(damaged, 4);
        QVERIFY(m_fixture->errors->fatalMessage().isEmpty());
    }

    void legacyLayoutsAreConverted_data()
    {
        QTest::addColumn<QString>("legacyTable");
        QTest::newRow("last descriptions") << kAnn + QStringLiteral("_last_activity_description");
        QTest::newRow("old description table") << kAnn + QStringLiteral("_activity_descriptions");
    }
    void legacyLayoutsAreConverted()
    {
        QFETCH(QString, legacyTable);
        const QString quoted = QLatin1Char('"') + legacyTable + QLatin1Char('"');
        m_fixture->database->runQuery(QStringLiteral("CREATE TABLE %1 (project_id INTEGER PRIMARY KEY, "
                                                     "activity_description TEXT)").arg(quoted));
        m_fixture->database->runQuery(QStringLiteral("INSERT INTO %1 VALUES (11, 'Design review'), (12, ''), "
                                                     "(13, 'Release notes')").arg(quoted));
        QVERIFY(m_fixture->signIn(kAnn));
        QCOMPARE(m_store->descriptions(11), (Texts{QStringLiteral("Design review")}));
        QCOMPARE(m_store->lastDescription(13), QStringLiteral("Release notes"));
        QVERIFY(m_store->descriptions(12).empty());

        const QString table = kAnn + QStringLiteral("_activity_descriptions");
        if (legacyTable != table)
            QVERIFY(!m_fixture->database->tableExists(legacyTable));
        const auto info = m_fixture->database->getTableInfo(table);
        QCOMPARE(info.size(), 2);
        QCOMPARE(info.at(0).name, QStringLiteral("projectId"));
        QList<QVariantList> rows;
        QVERIFY(m_fixture->database->get(table, {QStringLiteral("projectId"), QStringLiteral("activityDescriptions")},
                                         rows, QStringLiteral("projectId = 11")));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(1).toByteArray(), be32(1) + entryBytes(QStringLiteral("Design review"), 1, m_time));
    }

    void removedProjectsLoseTheirDescriptions()
    {
        QVERIFY(m_fixture->signIn(kAnn));
        m_store->addDescription(21, QStringLiteral("gone soon"));
        m_store->addDescription(22, QStringLiteral("stays"));
        LogCapture log;
        m_store->onProjectsRemoved({{21, QStringLiteral("X"), false}, {99, QStringLiteral("Y"), false}});
        QVERIFY(m_store->descriptions(21).empty());
        QCOMPARE(log.count(QStringLiteral("Removing descriptions for a project ID: 21 from the storage")), 1);
        QCOMPARE(log.count(QStringLiteral("Removing descriptions for a project ID: 99 from the storage")), 1);
        QList<QVariantList> rows;
        QVERIFY(m_fixture->database->get(kAnn + QStringLiteral("_activity_descriptions"),
                                         {QStringLiteral("projectId")}, rows));
        QCOMPARE(rows, (QList<QVariantList>{{22}}));
    }

    void unassignedDescriptionsMoveToAProject()
    {
        QVERIFY(m_fixture->signIn(kAnn));
        m_store->addDescription(-1, QStringLiteral("offline work"));
        m_store->addDescription(8, QStringLiteral("online work"));
        m_store->moveUnassignedDescriptions(8);
        QVERIFY(m_store->descriptions(-1).empty());
        QCOMPARE(m_store->descriptions(8), (Texts{QStringLiteral("online work"), QStringLiteral("offline work")}));
        m_store->addDescription(8, QStringLiteral("offline work"));
        QCOMPARE(m_store->descriptions(8), (Texts{QStringLiteral("offline work"), QStringLiteral("online work")}));
    }

    // Each user reads only their own table; an empty description entered by
    // one user does not hide the next user's last description.
    void usersKeepTheirOwnDescriptions()
    {
        QVERIFY(m_fixture->signIn(kAnn));
        m_store->addDescription(5, QStringLiteral("Ann's work"));
        QVERIFY(m_fixture->signOff());
        QVERIFY(m_fixture->signIn(kBob));
        QVERIFY(m_store->descriptions(5).empty());
        m_store->addDescription(5, QStringLiteral("Bob's work"));
        m_store->addDescription(5, QString()); // later than Ann's text
        QVERIFY(m_fixture->signOff());
        QVERIFY(m_fixture->signIn(kAnn));
        QCOMPARE(m_store->descriptions(5), (Texts{QStringLiteral("Ann's work")}));
        QCOMPARE(m_store->lastDescription(5), QStringLiteral("Ann's work"));
    }

    // A description handed in while nobody is signed in (a tracking stop that
    // arrives after the sign-off) has no table to go to: it is dropped with a
    // warning, and the last user's table stays as it was.
    void nothingIsStoredWhileNobodyIsSignedIn()
    {
        LogCapture log;
        m_store->addDescription(5, QStringLiteral("before any sign-in"));
        m_store->removeDescription(5, QStringLiteral("before any sign-in"));
        QVERIFY(m_store->descriptions(5).empty());
        QVERIFY(m_fixture->signIn(kAnn));
        QVERIFY(m_store->descriptions(5).empty());
        m_store->addDescription(5, QStringLiteral("Ann's work"));
        QVERIFY(m_fixture->signOff());

        m_store->addDescription(5, QStringLiteral("after the sign-off"));
        m_store->removeDescription(5, QStringLiteral("Ann's work"));
        QVERIFY(m_store->descriptions(5).empty());
        const QString dropped = QStringLiteral("Nobody is signed in: the activity descriptions are not stored");
        QCOMPARE(log.count(dropped), 4);
        QCOMPARE(log.levelOf(dropped), QxtLogger::WarningLevel);

        QVERIFY(m_fixture->signIn(kAnn));
        QCOMPARE(m_store->descriptions(5), (Texts{QStringLiteral("Ann's work")}));
        QVERIFY(m_fixture->errors->fatalMessage().isEmpty());
    }

private:
    std::unique_ptr<ProjectsFixture> m_fixture;
    std::shared_ptr<CDescriptionStorageDb> m_store;
    qint64 m_time = 0;
};

QTEST_MAIN(TestDescriptionStorage)
#include "test_description_storage.moc"
