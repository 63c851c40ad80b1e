// The project list against the fake server and a real database: the fetched
// list and its cache, older caches upgraded, deleted projects and what goes
// with them, the offline project, requests while unreachable, and a create
// that found its project missing.
#include "ProjectListFixture.h"

#include "core/projects/ProjectListSorting.h"
#include "support/LogCapture.h"


using namespace PN::Test;
using PN::Api::ProjectList;

namespace {

// Doubles as sign-in name and as prefix of the user's table names: kAnn + "_project_list_cache" is
// the cache table. The @ and the dots in it are why raw SQL has to put the table name in double
// quotes.
const QString kAnn = QStringLiteral("ann@example.com");

// Keeps the order of the list, so comparing its result checks the position of the projects as well
// as their presence.
QList<int> idsOf(const ProjectList& list)
{
    QList<int> ids;
    for (const auto& project : list)
        ids.append(project.id);
    return ids;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for each row of a _data
// function, so no test sees another's server, database or sign-in. The helpers sit in a plain
// private section because private slots would be run as tests.
class TestProjectList : public QObject
{
    Q_OBJECT

private slots:
    // The user must exist at the fake server before a test can sign in, and its id is needed as
    // the owner in addProject(). Signing in is left to the tests, since some have to prepare
    // tables or replies first.
    void init()
    {
        m_fixture = std::make_unique<ProjectListFixture>();
        m_userId = m_fixture->backend.addUser(kAnn, QStringLiteral("secret"));
    }
    // Runs after a failed check too. QVERIFY and QCOMPARE only return from the test function, so
    // the fixture is taken down here and not at the end of the tests.
    void cleanup() { m_fixture.reset(); }

private:
    // Rows of one of the user's tables, read through the program's database.
    QList<QVariantList> rowsOf(const QString& suffix, const QStringList& fields, const QString& where = QString())
    {
        QList<QVariantList> rows;
        m_fixture->database->get(kAnn + suffix, fields, rows, where);
        return rows;
    }
    // Asks for rowid, which an ordinary SQLite table has whatever its declared columns are, so one
    // helper serves tables with different keys. An empty condition counts the whole table.
    int countOf(const QString& suffix, const QString& where)
    {
        return int(rowsOf(suffix, {QStringLiteral("rowid")}, where).size());
    }

private slots:

    void signInFetchesAndCachesTheList()
    {
        auto& backend = m_fixture->backend;
        const int a = backend.addProject(QStringLiteral("Alpha"), m_userId);
        // The id is not kept because this project must turn up neither in the list nor in the
        // cache: both are compared below with exactly Alpha and Beta.
        backend.addProject(QStringLiteral("Pending"), m_userId, {}, true);
        // Beta differs from Alpha in each of the three settings, so a column that was mixed up or
        // left at its default would show. Alpha has none set and is expected as 0, 0, 1: no
        // screenshots, interval 0, manual entry allowed.
        const int b = backend.addProject(QStringLiteral("Beta"), m_userId,
                                         {{QStringLiteral("screenshots"), true},
                                          {QStringLiteral("screenshots_interval"), 10},
                                          {QStringLiteral("manual_time_entry"), false}});
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        // Signing in and waiting for the list may cost one list request in total. A second would
        // mean that two places ask for it.
        QCOMPARE(m_fixture->server.requests("GET", QStringLiteral("/projects")).size(), 1);
        QCOMPARE(idsOf(m_fixture->projects->items()), (QList<int>{a, b}));
        QVERIFY(m_fixture->projects->isProjectListReceived());
        QVERIFY(!m_fixture->projects->contains(0));
        // -1 is the id of the offline project, which must not be listed while the server is
        // reachable and no offline work exists.
        QVERIFY(!m_fixture->projects->contains(-1));
        QVERIFY(m_fixture->projects->containsName(QStringLiteral("Beta")));
        // The name lookup distinguishes upper and lower case, so "Beta" is found and "beta" is
        // not.
        QVERIFY(!m_fixture->projects->containsName(QStringLiteral("beta")));

        const QString cache = QStringLiteral("_project_list_cache");
        const QStringList fields{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("screenshots"),
                                 QStringLiteral("screenshotsInterval"), QStringLiteral("manualTimeEntry")};
        // The cache may be written after the list was announced, so the table is read again until
        // it matches. Flags are stored as the integers 0 and 1.
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(cache, fields),
                                  (QList<QVariantList>{{QString::number(a), QStringLiteral("Alpha"), 0, 0, 1},
                                                       {QString::number(b), QStringLiteral("Beta"), 1, 10, 0}}),
                                  10000);
        // The id column keeps the digits as text.
        QCOMPARE(rowsOf(cache, fields).at(0).at(0).typeId(), int(QMetaType::QString));
        // The same version that an upgraded older cache reaches, see the "to v3" log line in the
        // next test.
        QCOMPARE(m_fixture->database->getTableVersion(kAnn + cache), 3);
    }

    // The second column lists the log lines expected in order of the steps: a three-column table
    // passes through v2 and v3, a nine-column one only needs v3.
    void olderCacheIsUpgraded_data()
    {
        QTest::addColumn<QString>("extraColumns");
        QTest::addColumn<QStringList>("logLines");
        QTest::newRow("three columns") << QString()
                                       << QStringList{QStringLiteral("Upgrading project cache table to v2"),
                                                      QStringLiteral("Upgrading project cache table to v3")};
        // These six columns follow the three that the test always creates, id, name and ownerId,
        // which makes nine. In the other row the empty text ends the table after ownerId.
        QTest::newRow("nine columns")
            << QStringLiteral(", enforced INTEGER, screenshots INTEGER, screenshotsInterval INTEGER, "
                              "keyboard INTEGER, mouse INTEGER, manualTimeEntry INTEGER")
            << QStringList{QStringLiteral("Upgrading project cache table to v3")};
    }
    void olderCacheIsUpgraded()
    {
        QFETCH(QString, extraColumns);
        QFETCH(QStringList, logLines);
        const QString table = QStringLiteral("\"%1_project_list_cache\"").arg(kAnn);
        // The old table has to be in place before the sign-in, because the log lines of the
        // upgrade are checked right after it. The two-argument arg() fills %1 and %2 in one pass,
        // so neither text is searched for place markers of the other.
        m_fixture->database->runQuery(
            QStringLiteral("CREATE TABLE %1 (id TEXT PRIMARY KEY, name TEXT, ownerId INTEGER%2)").arg(table, extraColumns));
        // The fake server is given no project in this test, so 57 and 58 can come from these rows
        // alone. The ids are stored as text and must come back as the numbers 57 and 58.
        m_fixture->database->runQuery(
            QStringLiteral("INSERT INTO %1 (id, name, ownerId) VALUES ('57', 'Old one', 3), ('58', 'Old two', 3)").arg(table));

        // Captures from here on, so it must be created before the sign-in that runs the upgrade.
        LogCapture log;
        m_fixture->availability->setAvailable(true);
        QVERIFY(m_fixture->signIn(kAnn));
        for (const QString& line : logLines)
            QCOMPARE(log.count(line), 1);
        // The loop above would not notice a v2 step too many. With nine columns one line is
        // expected, which makes the count here 0; with three columns two lines are expected, which
        // makes it 1.
        QCOMPARE(log.count(QStringLiteral("Upgrading project cache table to v2")), logLines.size() == 2 ? 1 : 0);
        // Both starting points must end at the same ten columns, whether one or seven were added.
        QCOMPARE(m_fixture->database->getTableInfo(kAnn + QStringLiteral("_project_list_cache")).size(), 10);

        // The old rows come back, flags 0, behind the offline project.
        m_fixture->availability->setAvailable(false);
        // With the server unreachable, update() has to fill the list from the cache. The rows
        // arrive later than the call returns, hence the wait for three entries: the offline
        // project and the two old rows.
        QVERIFY(m_fixture->projects->update());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->projects->count(), 3, 5000);
        const ProjectList items = m_fixture->projects->items();
        QCOMPARE(idsOf(items), (QList<int>{-1, 57, 58}));
        QCOMPARE(items.at(0).name, QStringLiteral("Offline Project"));
        QCOMPARE(items.at(1).name, QStringLiteral("Old one"));
        QCOMPARE(items.at(1).ownerId, 3);
        QVERIFY(!items.at(1).manualTimeEntry);
        QVERIFY(!items.at(1).screenshots);
        QVERIFY(!items.at(1).createdAt.isValid());
        // An upgrade that lost its way in the database would be reported as a fatal error, so the
        // message has to stay empty.
        QCOMPARE(m_fixture->errors->fatalMessage(), QString());
    }

    // A second list without project X: the detection lines, and X's
    // activities, work-log item and descriptions are gone.
    void projectMissingFromTheListTakesItsDataAlong()
    {
        auto& backend = m_fixture->backend;
        // Each kind of data is created for both projects. The rows of Keep show that the clean-up
        // goes by project and does not simply empty the tables.
        const int keep = backend.addProject(QStringLiteral("Keep"), m_userId);
        const int gone = backend.addProject(QStringLiteral("Gone"), m_userId);
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        m_fixture->availability->setAvailable(false); // activities stay local
        m_fixture->manager->createActivity(gone, QStringLiteral("lost work"), false);
        m_fixture->manager->createActivity(keep, QStringLiteral("kept work"), false);
        m_fixture->workLog->insertItem(gone, 60);
        m_fixture->workLog->insertItem(keep, 60);
        m_fixture->descriptions->addDescription(gone, QStringLiteral("lost work"));
        m_fixture->descriptions->addDescription(keep, QStringLiteral("kept work"));
        m_fixture->availability->setAvailable(true);

        // Created after the first list was received, so the signal counted below can only stem
        // from the second one.
        QSignalSpy removed(m_fixture->projects.get(), &CAbstractProjectList::projectsRemoved);
        // Replaces the answer of the fake server for this path until further notice, unlike
        // queueReply(), which serves a single request.
        m_fixture->server.setReply("GET", QStringLiteral("/projects"),
                                   SScriptedReply::respond(200, ProjectListFixture::listJson({{keep, QStringLiteral("Keep")}})));
        LogCapture log;
        QVERIFY(m_fixture->fetch());
        QCOMPARE(removed.count(), 1);
        const auto list = removed.at(0).at(0).value<PN::Api::RemovedProjectList>();
        QCOMPARE(list.size(), size_t(1));
        // The last field is false because the loss was found by comparing lists. Only a deletion
        // asked for through deleteProject() carries true, see createRenameAndDeleteOnline().
        QCOMPARE(list.at(0), (PN::Api::RemovedProject{gone, QStringLiteral("Gone"), false}));
        QCOMPARE(log.count(QStringLiteral("Deleted project(s) detected: (count: 1) IDs: %1").arg(gone)), 1);
        QCOMPARE(idsOf(m_fixture->projects->items()), (QList<int>{keep}));

        // The row of a dropped work-log item leaves the table with a save. Asking for one here
        // keeps the wait below from depending on when the next save would come.
        m_fixture->workLog->save();
        const QString goneId = QStringLiteral("projectId = %1").arg(gone);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(QStringLiteral("_activity"), goneId), 0, 10000);
        // Needs no wait: the row was there before, and the deletion for the other project has just
        // been seen to be finished.
        QCOMPARE(countOf(QStringLiteral("_activity"), QStringLiteral("projectId = %1").arg(keep)), 1);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(QStringLiteral("_work_log"), goneId), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(QStringLiteral("_activity_descriptions"), goneId), 0, 10000);
        // The id is quoted here and not in goneId, because the cache stores it as text while
        // projectId is a number in the other tables.
        QTRY_COMPARE_WITH_TIMEOUT(countOf(QStringLiteral("_project_list_cache"), QStringLiteral("id = '%1'").arg(gone)), 0,
                                  10000);
        // Asking for a project without an entry returns an item with projectId 0 and does not
        // fail.
        QCOMPARE(m_fixture->workLog->item(gone).projectId, 0);
        QCOMPARE(m_fixture->workLog->item(keep).projectId, keep);
        QVERIFY(m_fixture->descriptions->descriptions(gone).empty());
        QCOMPARE(m_fixture->descriptions->descriptions(keep).size(), size_t(1));
    }

    // A create answered with "project not found" asks the server for the
    // list; the project's data goes only when the list lacks it.
    void createFindingItsProjectMissingChecksTheList_data()
    {
        // True means that the list requested after the 404 still contains the project, so the
        // answer to the create has to be taken as a mistake. False means that the list confirms
        // the loss.
        QTest::addColumn<bool>("listedAgain");
        QTest::newRow("misrouted answer") << true;
        QTest::newRow("really gone") << false;
    }
    void createFindingItsProjectMissingChecksTheList()
    {
        QFETCH(bool, listedAgain);
        const int project = m_fixture->backend.addProject(QStringLiteral("Shaky"), m_userId);
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        // Keeps the activity local, so that its create is sent only after the replies and spies
        // below are in place.
        m_fixture->availability->setAvailable(false);
        m_fixture->manager->createActivity(project, QStringLiteral("unsynced"), false);
        // Set after the first fetch, which had to list the project. In the other case the backend
        // goes on answering and still lists it.
        if (!listedAgain)
            m_fixture->server.setReply("GET", QStringLiteral("/projects"),
                                       SScriptedReply::respond(200, ProjectListFixture::listJson({})));
        // Serves one create only. The repeated create then reaches the backend, which is how an
        // activity can arrive there at the end.
        m_fixture->server.queueReply("POST", QStringLiteral("/projects/*"),
                                     SScriptedReply::respond(404, R"({"message":"Project not found"})"));
        // Forgets the list request of the sign-in, which would otherwise satisfy the check for a
        // new GET below.
        m_fixture->server.clearRequests();
        QSignalSpy removed(m_fixture->projects.get(), &CAbstractProjectList::projectsRemoved);
        QSignalSpy received(m_fixture->projects.get(), &CAbstractProjectList::projectListReceived);
        m_fixture->availability->setAvailable(true);
        m_fixture->manager->requestSync();
        // Waits for the list to be taken over and not merely requested, because the fate of the
        // project is decided by the content of the reply.
        QTRY_VERIFY_WITH_TIMEOUT(received.count() >= 1, 20000);
        QVERIFY(m_fixture->server.requests("GET", QStringLiteral("/projects")).size() >= 1);
        QCOMPARE(m_fixture->projects->contains(project), listedAgain);
        // Reads both ways: listed again means that no removal was signalled, missing means that
        // one was.
        QCOMPARE(removed.isEmpty(), listedAgain);
        if (listedAgain) {
            // The unsynced activity is kept, and its create goes out again
            // at the next synchronisation once the list was checked.
            QCOMPARE(int(m_fixture->manager->activityIds().size()), 1);
            m_fixture->manager->requestSync();
            // The first POST is the one answered with 404, so two are needed before the activity
            // can have been stored.
            QTRY_VERIFY_WITH_TIMEOUT(m_fixture->server.requests("POST", QStringLiteral("/projects/*")).size() >= 2, 20000);
            // Exactly one activity at the server: the refused create and its repetition must not
            // leave two.
            QTRY_COMPARE_WITH_TIMEOUT(int(m_fixture->backend.activities().size()), 1, 20000);
        } else {
            // The removal from the activity manager follows the new list and may need some turns
            // of the event loop.
            QTRY_VERIFY_WITH_TIMEOUT(m_fixture->manager->activityIds().empty(), 10000);
        }
    }

    void offlineProjectHeadsTheListWhileNeeded()
    {
        const int a = m_fixture->backend.addProject(QStringLiteral("Alpha"), m_userId);
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        QSignalSpy counts(m_fixture->projects.get(), &CAbstractProjectList::countChanged);
        m_fixture->availability->setAvailable(false);
        // No update() and no wait: the change of availability itself must have put the offline
        // project in front by the time setAvailable() returns.
        QCOMPARE(idsOf(m_fixture->projects->items()), (QList<int>{-1, a}));
        // The offline project is shown as owned by the signed-in user.
        QCOMPARE(m_fixture->projects->items().at(0).ownerId, m_userId);
        // Asking again while the offline project is first does nothing.
        QSignalSpy changes(m_fixture->projects.get(), &CAbstractProjectList::itemsChanged);
        QVERIFY(m_fixture->projects->update());
        // Lets queued signals arrive. Without it a count of 0 could just mean that the signal had
        // not been delivered yet.
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), 0);

        // Offline work keeps it listed when the server is back.
        m_fixture->manager->createActivity(-1, QStringLiteral("offline"), false);
        m_fixture->availability->setAvailable(true);
        QCOMPARE(idsOf(m_fixture->projects->items()), (QList<int>{-1, a}));
        // A fresh list from the server replaces the projects but must leave the offline entry at
        // the front, since the activity on -1 still exists.
        QVERIFY(m_fixture->fetch());
        QCOMPARE(idsOf(m_fixture->projects->items()), (QList<int>{-1, a}));
        // The cache holds server projects only. The row for -1 must be absent although the list
        // shows that project.
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(QStringLiteral("_project_list_cache"), {QStringLiteral("id")}),
                                  (QList<QVariantList>{{QString::number(a)}}), 10000);

        // Without offline work it leaves as soon as the server is reachable.
        m_fixture->manager->removeActivities(m_fixture->manager->activityIds());
        // Going offline and back makes the list decide again whether the offline project is
        // needed. With its activities removed, the answer is now no.
        m_fixture->availability->setAvailable(false);
        m_fixture->availability->setAvailable(true);
        QCOMPARE(idsOf(m_fixture->projects->items()), (QList<int>{a}));
        // The number of entries went from 1 to 2 when the server was lost and back to 1 at the
        // end, so at least two changes must have been announced.
        QVERIFY(counts.count() >= 2);

        // Signing off empties the list.
        QVERIFY(m_fixture->signOff());
        QVERIFY(m_fixture->projects->isEmpty());
        QVERIFY(!m_fixture->projects->isProjectListReceived());
    }

    void changesWhileUnreachableSendNothing()
    {
        const int a = m_fixture->backend.addProject(QStringLiteral("Alpha"), m_userId);
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        m_fixture->availability->setAvailable(false);
        // Drops the requests of the sign-in, so that the count of 0 below covers the three calls
        // alone.
        m_fixture->server.clearRequests();
        QSignalSpy progress(m_fixture->projects.get(), &CAbstractProjectList::editProjectInProgressChanged);
        QSignalSpy failed(m_fixture->projects.get(), &CAbstractProjectList::createProjectFailed);
        LogCapture log;
        m_fixture->projects->createProject(QStringLiteral("New"));
        m_fixture->projects->editProject(a, QStringLiteral("Renamed"));
        m_fixture->projects->deleteProject(a);
        // Gives a request or signal posted by the calls the chance to show up before the counts
        // are compared with 0.
        QCoreApplication::processEvents();
        QCOMPARE(m_fixture->server.requestCount(), 0);
        // The calls are dropped silently: no progress is shown and no failure reported, so a
        // caller learns nothing from the signals.
        QCOMPARE(progress.count(), 0);
        QCOMPARE(failed.count(), 0);
        QVERIFY(!m_fixture->projects->isEditProjectInProgress());
        // filter() finds the words anywhere in a line, so this covers the log lines of creating,
        // editing and deleting alike as far as they begin that way.
        QCOMPARE(log.texts().filter(QStringLiteral("Requesting project")).size(), 0);
    }

    void createRenameAndDeleteOnline()
    {
        const int a = m_fixture->backend.addProject(QStringLiteral("Alpha"), m_userId);
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        QSignalSpy created(m_fixture->projects.get(), &CAbstractProjectList::projectCreated);
        QSignalSpy edited(m_fixture->projects.get(), &CAbstractProjectList::projectEdited);
        QSignalSpy progress(m_fixture->projects.get(), &CAbstractProjectList::editProjectInProgressChanged);
        QSignalSpy removed(m_fixture->projects.get(), &CAbstractProjectList::projectsRemoved);
        QSignalSpy failed(m_fixture->projects.get(), &CAbstractProjectList::createProjectFailed);

        // Both creates are started without waiting in between, so they overlap. Progress must then
        // span the two: one change to true at the first start and one to false at the last end,
        // not four changes.
        m_fixture->projects->createProject(QStringLiteral("Gamma"));
        m_fixture->projects->createProject(QStringLiteral("Delta"));
        QTRY_COMPARE_WITH_TIMEOUT(created.count(), 2, 15000);
        QCOMPARE(progress.count(), 2);
        QCOMPARE(progress.at(0).at(0).toBool(), true);
        QCOMPARE(progress.at(1).at(0).toBool(), false);
        const auto posts = m_fixture->server.requests("POST", QStringLiteral("/projects"));
        QCOMPARE(posts.size(), 2);
        // The creator asks to be made a member of the new project.
        QCOMPARE(posts.at(0).formValue(QStringLiteral("add_me")), QStringLiteral("1"));
        QCOMPARE(m_fixture->projects->count(), 3);

        m_fixture->projects->editProject(a, QStringLiteral("Alpha 2"));
        QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 1, 15000);
        QCOMPARE(m_fixture->projects->project(a).name, QStringLiteral("Alpha 2"));
        // An id that is not in the list must lead to no signal: edited stays at 1, and the single
        // failure counted below belongs to the refused rename.
        m_fixture->projects->editProject(4242, QStringLiteral("not listed"));
        m_fixture->server.queueReply("PUT", QStringLiteral("/projects/*"), SScriptedReply::respond(422, "{}"));
        m_fixture->projects->editProject(a, QStringLiteral("refused"));
        // A refused rename is reported through createProjectFailed as well. The signal is shared
        // by creating and editing, so a receiver can't take it for a failed create.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
        QCOMPARE(failed.at(0), (QList<QVariant>{QString(), false}));

        m_fixture->projects->deleteProject(a);
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 15000);
        const auto list = removed.at(0).at(0).value<PN::Api::RemovedProjectList>();
        QCOMPARE(list.at(0).id, a);
        // Marks a deletion made by the user here, in contrast to a project that was merely missing
        // from a list.
        QVERIFY(list.at(0).deletedByUser);
        QVERIFY(!m_fixture->projects->contains(a));
        // The cache no longer offers it.
        QTRY_COMPARE_WITH_TIMEOUT(countOf(QStringLiteral("_project_list_cache"), QStringLiteral("id = '%1'").arg(a)), 0,
                                  10000);
        // Gamma and Delta remain. The empty condition counts the whole table, so a leftover row of
        // any other project would show.
        QCOMPARE(countOf(QStringLiteral("_project_list_cache"), QString()), 2);
    }

    void changedRequirementsAreAnnounced()
    {
        const int a = m_fixture->backend.addProject(QStringLiteral("Alpha"), m_userId);
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        QSignalSpy changed(m_fixture->projects.get(), &CAbstractProjectList::trackingRequirementsChanged);
        bool changedBeforeItems = false;
        // Notes at the moment of itemsChanged whether the requirements were already announced.
        // Receivers of itemsChanged can thus rely on the new requirements being known; with the
        // signals the other way round the flag would stay false.
        connect(m_fixture->projects.get(), &CAbstractProjectList::itemsChanged, this,
                [&] { changedBeforeItems = changed.count() == 1; });
        // The same project with the same name, but with screenshots every 5 now. Only the
        // requirements differ from the first list.
        m_fixture->server.setReply(
            "GET", QStringLiteral("/projects"),
            SScriptedReply::respond(200, ProjectListFixture::listJson({{a, QStringLiteral("Alpha")}},
                                                                      {{QStringLiteral("screenshots"), true},
                                                                       {QStringLiteral("screenshots_interval"), 5}})));
        QVERIFY(m_fixture->fetch());
        QCOMPARE(changed.count(), 1);
        QVERIFY(changedBeforeItems);
        QCOMPARE(changed.at(0).at(0).toInt(), a);
        const auto requirements = changed.at(0).at(1).value<PN::Api::STrackingRequirements>();
        QVERIFY(requirements.enforced);
        QCOMPARE(requirements.screenshotsInterval, 5);
        // The same list again changes nothing.
        QVERIFY(m_fixture->fetch());
        QCOMPARE(changed.count(), 1);
    }

    void sortingByRecentWork()
    {
        auto& backend = m_fixture->backend;
        const int a = backend.addProject(QStringLiteral("A"), m_userId);
        const int b = backend.addProject(QStringLiteral("B"), m_userId);
        const int c = backend.addProject(QStringLiteral("C"), m_userId);
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        const QDateTime now = QDateTime::currentDateTime();
        // B was worked on 100 seconds before C and A not at all, which gives C, B, A. Projects
        // without an entry in the work log come last.
        m_fixture->workLog->insertItem(b, 10, now.addSecs(-100));
        m_fixture->workLog->insertItem(c, 10, now);
        // A limit of -1 returns the whole list.
        QCOMPARE(idsOf(PN::Projects::sortProjectsByRecentWork(*m_fixture->projects, *m_fixture->workLog, -1)),
                 (QList<int>{c, b, a}));
        m_fixture->availability->setAvailable(false);
        // The offline project comes first although it has no recorded work, and it counts towards
        // the limit: of two places one is left, which goes to C, the latest.
        QCOMPARE(idsOf(PN::Projects::sortProjectsByRecentWork(*m_fixture->projects, *m_fixture->workLog, 2)),
                 (QList<int>{-1, c}));
        // A limit above the length of the list is harmless: the three projects and the offline one
        // make 4.
        QCOMPARE(PN::Projects::sortProjectsByRecentWork(*m_fixture->projects, *m_fixture->workLog, 10).size(), 4);

        ProjectList list{{}, {}, {}};
        list[0].id = 5;
        list[1].id = 6;
        list[2].id = -1;
        PN::Projects::moveOfflineProjectToFront(list);
        // The others move back by one and keep their order. Swapping the first and last entry
        // would give -1, 6, 5 instead.
        QCOMPARE(idsOf(list), (QList<int>{-1, 5, 6}));
    }

private:
    // Made anew by init() for each test. It holds the fake server, the database and the objects
    // under test, so pointers taken from it are good for one test only.
    std::unique_ptr<ProjectListFixture> m_fixture;
    // Id given by the fake server in init(), used as the owner of the projects a test adds.
    int m_userId = 0;
};

QTEST_MAIN(TestProjectList)
#include "test_project_list.moc"
