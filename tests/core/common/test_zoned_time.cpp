// The zone that times are made in and sent with when the system gives its
// zone as a file's path: the region/city name the file links to or whose data
// it holds, never the path; the UTC offset where no zone matches or where the
// zone's name stands for other rules in Qt (which ignores TZDIR).
#include "core/common/ZoneFiles.h"
#include "core/common/ZonedTime.h"
#include "core/logging/Log.h"
#include "support/LogCapture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ZoneInfo = QStringLiteral("/usr/share/zoneinfo/");

QByteArray fileData(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Lets an open of a FIFO that waits for a writer return.
void releaseFifo(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

// The id of Util::zoneOfFile(path), asked on a thread of its own so that a
// call that blocks or reads without end fails the test instead of hanging it;
// nothing when no answer came in time.
std::optional<QByteArray> zoneIdOfFileWithin(const QString& path, int ms)
{
    const auto id = std::make_shared<QByteArray>();
    std::unique_ptr<QThread> thread(QThread::create([id, path] { *id = Util::zoneOfFile(path).id(); }));
    thread->start();
    if (QTest::qWaitFor([&thread] { return thread->isFinished(); }, ms))
        return *id;
    releaseFifo(path);
    // A read without end cannot be stopped: that thread is left to the process's exit.
    if (!thread->wait(QDeadlineTimer(ms)))
        (void)thread.release();
    return std::nullopt;
}

} // namespace

class TestZonedTime : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_savedZone;
    bool m_zoneWasSet = false;
    QByteArray m_savedZoneDir;
    bool m_zoneDirWasSet = false;

    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    void setZone(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

    // Replaced as a system's tools replace it: a new file renamed over the old.
    bool replaceFile(const QString& file, const QByteArray& data)
    {
        const QString next = file + QStringLiteral(".next");
        return writeFile(next, data)
            && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()) == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_savedZone = qgetenv("TZ");
        m_zoneWasSet = qEnvironmentVariableIsSet("TZ");
        m_savedZoneDir = qgetenv("TZDIR");
        m_zoneDirWasSet = qEnvironmentVariableIsSet("TZDIR");
        // A link of our own into the zone directory, and one to it by a relative name.
        QVERIFY(QFile::link(ZoneInfo + QStringLiteral("America/New_York"), path("link")));
        QVERIFY(QFile::link(QStringLiteral("link"), path("link-to-link")));
        // A copy, as an installer leaves /etc/localtime.
        QVERIFY(QFile::copy(ZoneInfo + QStringLiteral("Asia/Kolkata"), path("copy")));
        // Zone data no installed zone holds: Kolkata's rules under another abbreviation.
        QByteArray altered = fileData(ZoneInfo + QStringLiteral("Asia/Kolkata"));
        QVERIFY(altered.contains("IST"));
        QVERIFY(writeFile(path("altered"), altered.replace("IST", "XST")));

        // Files that hold no zone data one can read to its end, or that block an open.
        QVERIFY(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path("link-to-zero")));
        QVERIFY(QDir().mkdir(path("directory")));
        QVERIFY(QFile::copy(ZoneInfo + QStringLiteral("Asia/Kolkata"), path("large")));
        QVERIFY(QFile::resize(path("large"), 64 << 20));
        // The same zone under the directories of the zone database's other flavours.
        for (const char* flavour : {"posix", "right"}) {
            const QString target = ZoneInfo + QLatin1String(flavour) + QStringLiteral("/Europe/Paris");
            QVERIFY2(QFileInfo(target).isFile(), qPrintable(target));
            QVERIFY(QFile::link(target, path(flavour)));
        }
        // A zone directory of one's own (TZDIR): its Asia/Kolkata holds +03:00
        // (Qt reads Asia/Kolkata from the system's directory), its Asia/Tokyo the
        // system's Asia/Tokyo.
        QVERIFY(QDir().mkpath(path("zones/Asia")));
        QVERIFY(QFile::copy(ZoneInfo + QStringLiteral("Etc/GMT-3"), path("zones/Asia/Kolkata")));
        QVERIFY(QFile::link(path("zones/Asia/Kolkata"), path("link-into-zones")));
        QVERIFY(QFile::copy(path("zones/Asia/Kolkata"), path("copy-of-zones")));
        QVERIFY(QFile::copy(ZoneInfo + QStringLiteral("Asia/Tokyo"), path("zones/Asia/Tokyo")));
        QVERIFY(QFile::link(path("zones/Asia/Tokyo"), path("link-into-zones-as-system")));
        QVERIFY(QFile::copy(path("zones/Asia/Tokyo"), path("copy-of-zones-as-system")));
        QVERIFY(QDir().mkdir(path("no-zones")));
    }

    void cleanup()
    {
        if (m_zoneDirWasSet)
            qputenv("TZDIR", m_savedZoneDir);
        else
            qunsetenv("TZDIR");
        if (m_zoneWasSet)
            qputenv("TZ", m_savedZone);
        else
            qunsetenv("TZ");
        tzset();
    }

    void zoneFromFile_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("zoneDirectory"); // TZDIR; empty: unset
        // Empty: any installed zone whose file holds the same data as the file named.
        QTest::addColumn<QByteArray>("expected");
        const QByteArray none;
        QTest::newRow("the system's /etc/localtime") << QByteArray(":/etc/localtime") << none << QByteArray();
        QTest::newRow("a link into the zone directory")
            << (':' + QFile::encodeName(path("link"))) << none << QByteArray("America/New_York");
        QTest::newRow("the same without the colon") << QFile::encodeName(path("link")) << none
                                                    << QByteArray("America/New_York");
        QTest::newRow("a link to that link") << (':' + QFile::encodeName(path("link-to-link"))) << none
                                             << QByteArray("America/New_York");
        QTest::newRow("a copied zone file") << (':' + QFile::encodeName(path("copy"))) << none
                                            << QByteArray("Asia/Kolkata");
        QTest::newRow("a path inside the zone directory")
            << (':' + QFile::encodeName(ZoneInfo) + "Asia/Tokyo") << none << QByteArray("Asia/Tokyo");
        // What is sent for any zone that cannot be named.
        QTest::newRow("zone data no zone holds") << (':' + QFile::encodeName(path("altered"))) << none
                                                 << QByteArray("UTC+05:30");
        QTest::newRow("a missing file") << (':' + QFile::encodeName(path("missing"))) << none << QByteArray("UTC");
        QTest::newRow("a zone name") << QByteArray("Europe/Berlin") << none << QByteArray("Europe/Berlin");
        // The C library reads TZDIR, Qt the system's directory: a zone TZDIR
        // holds with other rules is sent by its offset, as the C library reads it.
        const QByteArray zones = QFile::encodeName(path("zones"));
        QTest::newRow("a copy of a TZDIR zone with other rules")
            << (':' + QFile::encodeName(path("copy-of-zones"))) << zones << QByteArray("UTC+03");
        QTest::newRow("a zone name TZDIR holds with other rules") << QByteArray("Asia/Kolkata") << zones
                                                                  << QByteArray("UTC+03");
        QTest::newRow("a copy of a TZDIR zone as the system has it")
            << (':' + QFile::encodeName(path("copy-of-zones-as-system"))) << zones << QByteArray("Asia/Tokyo");
        QTest::newRow("a zone name TZDIR holds as the system does") << QByteArray(":Asia/Tokyo") << zones
                                                                    << QByteArray("Asia/Tokyo");
    }

    void zoneFromFile()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, zoneDirectory);
        QFETCH(QByteArray, expected);
        if (!zoneDirectory.isEmpty())
            qputenv("TZDIR", zoneDirectory);
        setZone(zone);

        const QDateTime now = Util::currentZonedDateTime();
        const QByteArray id = now.timeZone().id();
        std::printf("TZ=%s: %s, offset %d s (the C library's: %d s)\n", zone.constData(), id.constData(),
                    now.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
        QVERIFY2(!id.isEmpty() && !id.startsWith('/') && !id.contains("zoneinfo"), id.constData());
        if (expected.isEmpty()) {
            const QString named = QString::fromLocal8Bit(zone.mid(1));
            QCOMPARE(fileData(ZoneInfo + QString::fromUtf8(id)), fileData(named));
        } else {
            QCOMPARE(id, expected);
        }
        // The instant and its offset are those the C library reads from the same file.
        QCOMPARE(now.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
        QVERIFY(qAbs(now.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()) < 60000);
        // A value in local time (a manual entry's start) is sent with the same name.
        QCOMPARE(Util::zoneId(QDateTime::currentDateTime()), id);
        QCOMPARE(Util::zoneId(now), id);
    }

    void zoneOfUnusualFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("zoneDirectory"); // TZDIR; empty: unset
        QTest::addColumn<QByteArray>("expected");      // empty: no zone named
        QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << QByteArray() << QByteArray();
        QTest::newRow("a FIFO") << path("fifo") << QByteArray() << QByteArray();
        QTest::newRow("a link to /dev/zero") << path("link-to-zero") << QByteArray() << QByteArray();
        QTest::newRow("a directory") << path("directory") << QByteArray() << QByteArray();
        QTest::newRow("zone data followed by 64 MiB") << path("large") << QByteArray() << QByteArray();
        QTest::newRow("a link into posix/") << path("posix") << QByteArray() << QByteArray("Europe/Paris");
        QTest::newRow("a link into right/") << path("right") << QByteArray() << QByteArray("Europe/Paris");
        const QByteArray zones = QFile::encodeName(path("zones"));
        QTest::newRow("a link into TZDIR, the system's rules")
            << path("link-into-zones-as-system") << zones << QByteArray("Asia/Tokyo");
        QTest::newRow("a copy of a zone in TZDIR, the system's rules")
            << path("copy-of-zones-as-system") << zones << QByteArray("Asia/Tokyo");
        QTest::newRow("a link into TZDIR, other rules") << path("link-into-zones") << zones << QByteArray();
        QTest::newRow("a copy of a zone in TZDIR, other rules") << path("copy-of-zones") << zones << QByteArray();
    }

    // No zone from a file that is no regular zone-sized file, and at once: a
    // FIFO must not block, /dev/zero must not be read to its end. Links name
    // the zone by its plain name, also under posix/, right/ or TZDIR, where
    // the system's file of that name holds the same data.
    void zoneOfUnusualFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, zoneDirectory);
        QFETCH(QByteArray, expected);
        if (!zoneDirectory.isEmpty())
            qputenv("TZDIR", zoneDirectory);

        const std::optional<QByteArray> id = zoneIdOfFileWithin(file, 10000);
        QVERIFY2(id, "the call did not return");
        QCOMPARE(*id, expected);
    }

    void fileSearchedOnceUntilItChanges()
    {
        PN::Test::LogCapture log;
        const QString file = path("watched");
        QVERIFY(QFile::copy(ZoneInfo + QStringLiteral("Australia/Adelaide"), file));
        setZone(':' + QFile::encodeName(file));
        const QString found = file + QStringLiteral(" holds the zone ");
        const auto foundLines = [&log, &found] { return log.texts().filter(found).size(); };

        QCOMPARE(Util::currentZonedDateTime().timeZone().id(), QByteArray("Australia/Adelaide"));
        // A search now would find nothing: the answer kept shows none is made.
        qputenv("TZDIR", QFile::encodeName(path("no-zones")));
        for (int tick = 0; tick < 50; ++tick)
            QCOMPARE(Util::currentZonedDateTime().timeZone().id(), QByteArray("Australia/Adelaide"));
        QCOMPARE(foundLines(), 1);

        qunsetenv("TZDIR");
        QVERIFY(replaceFile(file, fileData(ZoneInfo + QStringLiteral("Pacific/Auckland"))));
        for (int tick = 0; tick < 50; ++tick)
            QCOMPARE(Util::currentZonedDateTime().timeZone().id(), QByteArray("Pacific/Auckland"));
        QCOMPARE(foundLines(), 2);
    }

    void verdictLoggedOnceUntilItChanges_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("verdict"); // a part of the warning
        QByteArray large = fileData(ZoneInfo + QStringLiteral("Asia/Kolkata"));
        large.append(QByteArray(2 << 20, '\0'));
        QTest::newRow("an oversized file") << large << QStringLiteral(", more than a zone file's ");
        QTest::newRow("data no zone holds") << fileData(path("altered")) << QStringLiteral(" matches no zone in ");
    }

    // A file rewritten at every tick is searched again each time, but what it
    // was found to be is logged once until that changes.
    void verdictLoggedOnceUntilItChanges()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, verdict);
        PN::Test::LogCapture log;
        const QString file = path("changing");
        QVERIFY(writeFile(file, data));
        setZone(':' + QFile::encodeName(file));
        const auto verdictLines = [&log, &verdict, &file] {
            return log.texts().filter(QStringLiteral("Time zone file %1 ").arg(file)).filter(verdict).size();
        };
        const auto tick = [] {
            const QDateTime now = Util::currentZonedDateTime();
            // No zone named: the offset the C library reads.
            QCOMPARE(now.timeZone().id(), QTimeZone(now.offsetFromUtc()).id());
            QCOMPARE(now.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
        };

        for (int change = 0; change < 20; ++change) {
            QVERIFY(replaceFile(file, data + QByteArray(change, '\n')));
            tick();
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(verdictLines(), 1);

        // Another verdict, then this one again: both are logged.
        QVERIFY(replaceFile(file, fileData(ZoneInfo + QStringLiteral("Asia/Kolkata"))));
        QCOMPARE(Util::currentZonedDateTime().timeZone().id(), QByteArray("Asia/Kolkata"));
        QCOMPARE(log.texts().filter(file + QStringLiteral(" holds the zone Asia/Kolkata")).size(), 1);
        for (int change = 0; change < 5; ++change) {
            QVERIFY(replaceFile(file, data + QByteArray(change, '\n')));
            tick();
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(verdictLines(), 2);
    }
};

QTEST_GUILESS_MAIN(TestZonedTime)
#include "test_zoned_time.moc"
