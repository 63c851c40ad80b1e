// The orderly quit of the real composition root while the database thread is
// stuck (a database file on a stalled disk or network mount): every wait of
// the quit is bounded, what was left is logged, and the thread may still
// finish later without harm.
#include "core/projects/CAbstractDescriptionStorage.h"
#include "support/AppFixture.h"
#include "support/DatabaseThreadHold.h"
#include "support/LogCapture.h"

#include <QPointer>

using namespace PN::Test;

class TestQuitDatabaseStalled : public QObject
{
    Q_OBJECT

private slots:
    void quitEndsWhileTheDatabaseThreadIsStuck()
    {
        AppFixture app;
        const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        app.signIn();
        const auto database = app.manager->databaseManager();
        QPointer<const QThread> thread(app.manager->databaseThread());

        // Longer than the quit may take: only the bounds can end it.
        CDatabaseThreadHold hold(*database, std::chrono::seconds(60));
        QVERIFY(hold.waitUntilHeld());
        // Writes that queue up behind the stuck one.
        for (const QString& description : {QStringLiteral("Lunar module"), QStringLiteral("Saturn")})
            app.manager->descriptionStorage()->addDescription(projectId, description);
        QVERIFY(database->queuedCalls() >= 2);

        LogCapture log;
        app.quit();
        // The quit ended on its own bounds, the final requests' (5 s) and the
        // database thread's (3 s), while that thread was still stuck.
        QVERIFY(!hold.lapsed());

        QCOMPARE(log.count(QStringLiteral("The final requests did not finish within 5000 ms at quit: the database "
                                          "thread had not reached them, still busy with earlier work")),
                 1);
        const QStringList stopped =
            log.texts().filter(QStringLiteral("The database thread did not finish within 3000 ms at quit; "));
        QCOMPARE(stopped.size(), 1);
        const QString left = stopped.first().section(QLatin1Char(';'), 1).trimmed();
        const int queued = left.section(QLatin1Char(' '), 0, 0).toInt();
        QVERIFY2(queued >= 2, qPrintable(stopped.first()));
        QCOMPARE(log.count(QStringLiteral("All done")), 0);

        // The disk answers again: the thread ends on its own, with what it
        // runs on still there.
        QVERIFY(thread);
        QVERIFY(thread->isRunning());
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 20000);
    }
};

QTEST_MAIN(TestQuitDatabaseStalled)
#include "test_quit_database_stalled.moc"
