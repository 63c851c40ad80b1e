// A process that stores and syncs activities is killed with SIGKILL at varied
// moments over several rounds; after every restart each activity stored before
// the kill is intact, and the server ends with each activity exactly once.
#include "ActivityDbFixture.h"
#include "support/CProgramRunner.h"
#include "tracking/activity/CActivityStorageDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <csignal>

using namespace PN::Test;

namespace {

const QString Email = QStringLiteral("killed@example.org");

QString childPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/activity_sync_child");
}

QSet<int> storedIndexes(const QByteArray& output)
{
    QSet<int> indexes;
    static const QRegularExpression line(QStringLiteral("^stored (\\d+)$"), QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(output));
    while (it.hasNext())
        indexes.insert(it.next().captured(1).toInt());
    return indexes;
}

} // namespace

class TestActivityKill : public QObject
{
    Q_OBJECT

private slots:
    void killedAtVariedMoments()
    {
        ServerFixture server;
        const int userId = server.backend.addUser(Email, QStringLiteral("pw"));
        const QString token = server.backend.issueToken(userId);
        const int projectId = server.backend.addProject(QStringLiteral("P"), userId);
        server.backend.addMember(projectId, userId);
        // Some creates are stored by the server but their replies are lost.
        server.server.queueReply("POST", QStringLiteral("/projects/:project_id/activities"),
                                 SScriptedReply::replyLostAfterApplied());
        QTemporaryDir dataDir;
        QVERIFY(dataDir.isValid());

        const int perRound = 40;
        const QList<int> killAfterMs{60, 180, 35, 420, 110, 260, 15, 700};
        QSet<int> stored;
        QHash<int, QString> descriptions; // rows of the file after the last run
        int first = 0;
        for (int round = 0; round <= killAfterMs.size(); ++round) {
            const bool last = round == killAfterMs.size();
            if (round == 3)
                server.server.queueReply("POST", QStringLiteral("/projects/:project_id/activities"),
                                         SScriptedReply::replyLostAfterApplied());
            CProgramRunner child(childPath());
            QVERIFY(child.start({dataDir.path(), server.server.url().toString(), token, Email,
                                 QString::number(projectId), QString::number(first),
                                 QString::number(last ? 0 : perRound)}));
            if (last) {
                QVERIFY2(child.waitForOutput("drained", 60000), "the last run did not drain");
                const SProgramResult result = child.finish(15000);
                QCOMPARE(result.exitCode, 0);
            } else {
                // Varied moments after the child began storing (its start-up
                // time under load is no measure).
                QVERIFY2(child.waitForOutput("stored ", 30000), "the child stored nothing");
                QTest::qWait(killAfterMs[round]);
                child.sendSignal(SIGKILL);
                const SProgramResult result = child.finish(15000);
                QVERIFY(result.crashed);
                const QSet<int> now = storedIndexes(result.standardOutput);
                stored.unite(now);
                first += perRound;
            }

            // Every activity reported stored is in the file, unchanged.
            ActivityDbFixture reader(dataDir.path());
            QList<QVariantList> rows;
            reader.database->get(Email + QStringLiteral("_activity"),
                                 {QStringLiteral("id"), QStringLiteral("description"), QStringLiteral("startTime")},
                                 rows);
            descriptions.clear();
            for (const QVariantList& row : std::as_const(rows))
                descriptions.insert(row[0].toInt(), row[1].toString());
            for (const int index : std::as_const(stored))
                QCOMPARE(descriptions.value(1000 + index), QStringLiteral("kill-%1").arg(index));
        }

        QVERIFY2(stored.size() > 10, qPrintable(QString::number(stored.size())));
        // Every activity of the file exactly once on the server (a row written
        // just before a kill may be there without having been reported).
        QHash<QString, int> onServer;
        for (const SFakeActivity& activity : server.backend.activities())
            ++onServer[FakeApiBackend::field(activity.fields, QStringLiteral("description"))];
        for (const QString& description : std::as_const(descriptions))
            QCOMPARE(onServer.value(description), 1);
        QCOMPARE(onServer.size(), descriptions.size());
    }
};

QTEST_GUILESS_MAIN(TestActivityKill)
#include "test_activity_kill.moc"
