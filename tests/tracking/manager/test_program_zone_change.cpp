// The time zone of the machine changes under the running program while it
// tracks, as a traveller's laptop does: the program runs in a mount namespace
// of its own whose /etc is a copy, and the copy's localtime link is replaced.
// The stored and sent instants stay those the user worked, and the create
// carries the zone the activity began in, online and with the create held
// back until after the stop; one begun after the change carries the new zone.
#include "TrackedProgram.h"
#include "support/PrivateEtc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>

#include <cstdio>

using namespace PN::Test;

namespace {

const QString Creates = QStringLiteral("/projects/:project_id/activities");

bool setZone(const QString& etc, const QString& zone)
{
    // A new link renamed over the old one, as a system's tools replace it.
    const QString next = etc + QStringLiteral("/localtime.next");
    QFile::remove(next);
    return QFile::link(QStringLiteral("/usr/share/zoneinfo/") + zone, next)
        && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(etc + QStringLiteral("/localtime")).constData()) == 0;
}

} // namespace

class TestProgramZoneChange : public QObject
{
    Q_OBJECT

private slots:
    void zoneChangesWhileTracking_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("create held back until after the stop") << false;
    }

    void zoneChangesWhileTracking()
    {
        QFETCH(bool, online);
        PrivateEtc privateEtc;
        privateEtc.create();
        if (QTest::currentTestFailed())
            return;
        const QString etc = privateEtc.path();
        QVERIFY(setZone(etc, QStringLiteral("Europe/Berlin")));

        TrackedProgram program(PrivateEtc::Unshare);
        if (QTest::currentTestFailed())
            return;
        if (!online)
            program.server.setReply("POST", Creates, SScriptedReply::dropConnection());
        const QStringList arguments = privateEtc.arguments(CProgramRunner::defaultProgramPath());
        const qint64 clicked = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(program.startTracking(arguments));
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        if (online)
            QVERIFY(program.server.waitForRequests("POST", Creates, 1, 30000));

        QVERIFY(setZone(etc, QStringLiteral("Asia/Kolkata")));
        QElapsedTimer tracked;
        tracked.start();
        QVERIFY(QTest::qWaitFor([&tracked] { return tracked.elapsed() >= 3000; }, 5000));
        const qint64 stopClicked = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(program.stopTracking());
        const qint64 stopped = QDateTime::currentMSecsSinceEpoch();
        if (!online)
            program.server.clearReplies("POST", Creates);
        QTRY_VERIFY_WITH_TIMEOUT(program.serverHasEnded(1), 90000);

        // An activity begun after the change, for the control at the end.
        const QByteArray startedLine = QStringLiteral("Tracking started (project id: %1)").arg(program.projectId).toUtf8();
        const QByteArray stoppedLine = QStringLiteral("Tracking stopped (project id: %1)").arg(program.projectId).toUtf8();
        QVERIFY(clickTrayEntry(program.watcher, TrackedProgram::Project));
        QVERIFY(QTest::qWaitFor([&] { return program.logText().count(startedLine) == 2; }, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(program.backend.activities().size(), qsizetype(2), 30000);
        QVERIFY(clickTrayEntry(program.watcher, TrackedProgram::Project));
        QVERIFY(QTest::qWaitFor([&] { return program.logText().count(stoppedLine) == 2; }, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(program.serverHasEnded(2), 90000);
        const SProgramResult result = program.quit();
        QCOMPARE(result.exitCode, 0);

        // The stored row: the instants tracking began and stopped, each within
        // the test's own readings around the click, so neither moved by the
        // zone's offset (hours), however long the run took.
        const QList<SStoredTimes> stored = program.storedActivities();
        QCOMPARE(stored.size(), 2);
        qInfo("started between %lld and %lld, stopped between %lld and %lld; stored %lld to %lld", clicked, started,
              stopClicked, stopped, stored[0].start, stored[0].end);
        QVERIFY2(stored[0].start >= clicked - 1000 && stored[0].start <= started + 1000,
                 qPrintable(QString::number(stored[0].start - clicked)));
        QVERIFY2(stored[0].end >= stopClicked - 1000 && stored[0].end <= stopped + 1000,
                 qPrintable(QString::number(stored[0].end - stopClicked)));
        const qint64 storedMs = stored[0].end - stored[0].start;
        QVERIFY2(storedMs >= 3000, qPrintable(QString::number(storedMs)));

        // The server: the same instants, in the zone the activity began in.
        const SServerTimes sent = program.serverActivities().first();
        qInfo("sent %s to %s, %s, utc_offset %s", qPrintable(sent.start.toString(Qt::ISODate)),
              qPrintable(sent.end.toString(Qt::ISODate)), qPrintable(sent.timeZone), qPrintable(sent.utcOffset));
        QVERIFY2(qAbs(sent.start.toMSecsSinceEpoch() - stored[0].start) < 1000, qPrintable(sent.start.toString(Qt::ISODate)));
        QVERIFY2(qAbs(sent.start.msecsTo(sent.end) - storedMs) <= 1000, qPrintable(sent.end.toString(Qt::ISODate)));
        const QTimeZone berlin("Europe/Berlin");
        const int offset = berlin.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(stored[0].start, Qt::UTC));
        QCOMPARE(sent.start.offsetFromUtc(), offset);
        QCOMPARE(sent.timeZone, QStringLiteral("Europe/Berlin"));
        QCOMPARE(sent.utcOffset, QString::number(offset / 3600.0, 'g', 6));

        // The control: the activity begun after the change carries the new
        // zone, so the program did see the zone change under it.
        const SServerTimes later = program.serverActivities().at(1);
        qInfo("begun after the change: sent %s, %s, utc_offset %s", qPrintable(later.start.toString(Qt::ISODate)),
              qPrintable(later.timeZone), qPrintable(later.utcOffset));
        const int laterOffset = QTimeZone("Asia/Kolkata").offsetFromUtc(later.start);
        QCOMPARE(later.timeZone, QStringLiteral("Asia/Kolkata"));
        QCOMPARE(later.start.offsetFromUtc(), laterOffset);
        QCOMPARE(later.utcOffset, QString::number(laterOffset / 3600.0, 'g', 6));
    }
};

QTEST_GUILESS_MAIN(TestProgramZoneChange)
#include "test_program_zone_change.moc"
