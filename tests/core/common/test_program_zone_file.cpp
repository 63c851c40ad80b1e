// The real program with TZ=":/etc/localtime" where /etc/localtime is a copy
// of a zone file rather than a link (as some installers and containers leave
// it): the program runs in a mount namespace of its own whose /etc is such a
// copy. The create sends the zone's region/city name, never the file's path,
// and only where Qt's zone of that name has the rules of that file: Qt reads
// names from the system's zone directory, never from TZDIR. And with TZ naming
// a file that is no zone file at all: the UTC offset.
#include "support/PrivateEtc.h"
#include "tracking/manager/TrackedProgram.h"

using namespace PN::Test;

namespace {

const QString Creates = QStringLiteral("/projects/:project_id/activities");
const QString Kolkata = QStringLiteral("/usr/share/zoneinfo/Asia/Kolkata");

QByteArray fileData(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProgramZoneFile : public QObject
{
    Q_OBJECT

private slots:
    void createCarriesZoneName_data()
    {
        QTest::addColumn<QByteArray>("localtime");
        QTest::addColumn<QByteArray>("zoneDirKolkata"); // TZDIR's Asia/Kolkata; empty: no TZDIR
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("offset"); // of the start, in seconds
        QTest::addColumn<QString>("utcOffset");
        const QByteArray kolkata = fileData(Kolkata);
        const QString kolkataOffset = QStringLiteral("5.5");
        QTest::newRow("a copy of an installed zone")
            << kolkata << QByteArray() << QStringLiteral("Asia/Kolkata") << 19800 << kolkataOffset;
        // Its rules under another abbreviation: no installed zone holds it.
        QTest::newRow("zone data no zone holds") << QByteArray(kolkata).replace("IST", "XST") << QByteArray()
                                                 << QStringLiteral("UTC+05:30") << 19800 << kolkataOffset;
        // /etc/localtime is a copy of TZDIR's Asia/Kolkata, whose data is +03:00;
        // Qt would give that name the system's +05:30.
        const QByteArray plusThree = fileData(QStringLiteral("/usr/share/zoneinfo/Etc/GMT-3"));
        QTest::newRow("a copy of a TZDIR zone with other rules")
            << plusThree << plusThree << QStringLiteral("UTC+03") << 10800 << QStringLiteral("3");
        QTest::newRow("a copy of a TZDIR zone as the system has it")
            << kolkata << kolkata << QStringLiteral("Asia/Kolkata") << 19800 << kolkataOffset;
    }

    void createCarriesZoneName()
    {
        QFETCH(QByteArray, localtime);
        QFETCH(QByteArray, zoneDirKolkata);
        QFETCH(QString, expected);
        QFETCH(int, offset);
        QFETCH(QString, utcOffset);
        QVERIFY(localtime.startsWith("TZif"));
        PrivateEtc etc;
        etc.create();
        if (QTest::currentTestFailed())
            return;
        // No other file names the zone: only the data of /etc/localtime tells it.
        for (const char* named : {"localtime", "timezone", "TZ"})
            QFile::remove(etc.filePath(QLatin1String(named)));
        QFile file(etc.filePath(QStringLiteral("localtime")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(localtime) == localtime.size());
        file.close();
        QTemporaryDir zoneDir;
        if (!zoneDirKolkata.isEmpty()) {
            QVERIFY(zoneDir.isValid() && QDir(zoneDir.path()).mkpath(QStringLiteral("Asia")));
            QFile zone(zoneDir.filePath(QStringLiteral("Asia/Kolkata")));
            QVERIFY(zone.open(QIODevice::WriteOnly) && zone.write(zoneDirKolkata) == zoneDirKolkata.size());
        }

        TrackedProgram program(PrivateEtc::Unshare);
        if (QTest::currentTestFailed())
            return;
        program.runner.setEnvironment(QStringLiteral("TZ"), QStringLiteral(":/etc/localtime"));
        if (!zoneDirKolkata.isEmpty())
            program.runner.setEnvironment(QStringLiteral("TZDIR"), zoneDir.path());
        QVERIFY(program.startTracking(etc.arguments(CProgramRunner::defaultProgramPath())));
        QVERIFY(program.server.waitForRequests("POST", Creates, 1, 30000));
        QVERIFY(program.stopTracking());
        QTRY_VERIFY_WITH_TIMEOUT(program.serverHasEnded(1), 90000);
        QCOMPARE(program.quit().exitCode, 0);

        const SServerTimes sent = program.serverActivities().first();
        qInfo("sent %s, %s, utc_offset %s", qPrintable(sent.start.toString(Qt::ISODate)), qPrintable(sent.timeZone),
              qPrintable(sent.utcOffset));
        QCOMPARE(sent.timeZone, expected);
        // The instant's offset is the one the C library reads from the file,
        // whichever way the zone was named.
        QCOMPARE(sent.start.offsetFromUtc(), offset);
        QCOMPARE(sent.utcOffset, utcOffset);
    }

    // A "zone file" without end: the program starts and sends the offset id,
    // as for any zone it cannot name.
    void endlessZoneFileGivesOffset()
    {
        TrackedProgram program;
        if (QTest::currentTestFailed())
            return;
        program.runner.setEnvironment(QStringLiteral("TZ"), QStringLiteral(":/dev/zero"));
        QVERIFY(program.startTracking());
        QVERIFY(program.server.waitForRequests("POST", Creates, 1, 30000));
        QVERIFY(program.stopTracking());
        QTRY_VERIFY_WITH_TIMEOUT(program.serverHasEnded(1), 90000);
        QCOMPARE(program.quit().exitCode, 0);

        const SServerTimes sent = program.serverActivities().first();
        QCOMPARE(sent.timeZone, QStringLiteral("UTC"));
        QCOMPARE(sent.utcOffset, QStringLiteral("0"));
        QVERIFY(program.logText().contains("Time zone file /dev/zero"));
    }
};

QTEST_GUILESS_MAIN(TestProgramZoneFile)
#include "test_program_zone_file.moc"
