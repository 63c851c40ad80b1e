// The zone that times are made in and sent with when the system gives its
// zone as a file's path: the region/city name the file links to or whose data
// it holds, never the path; the UTC offset where no zone matches.
#include "core/common/ZoneFiles.h"
#include "core/common/ZonedTime.h"
#include "core/logging/Log.h"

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
        // A zone directory of one's own (TZDIR) holding zone data no installed zone holds.
        QVERIFY(QDir().mkpath(path("zones/Asia")));
        QVERIFY(QFile::copy(path("altered"), path("zones/Asia/Kolkata")));
        QVERIFY(QFile::link(path("zones/Asia/Kolkata"), path("link-into-zones")));
        QVERIFY(QFile::copy(path("altered"), path("copy-of-zones")));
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
        // Empty: any installed zone whose file holds the same data as the file named.
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("the system's /etc/localtime") << QByteArray(":/etc/localtime") << QByteArray();
        QTest::newRow("a link into the zone directory")
            << (':' + QFile::encodeName(path("link"))) << QByteArray("America/New_York");
        QTest::newRow("the same without the colon") << QFile::encodeName(path("link"))
                                                    << QByteArray("America/New_York");
        QTest::newRow("a link to that link") << (':' + QFile::encodeName(path("link-to-link")))
                                             << QByteArray("America/New_York");
        QTest::newRow("a copied zone file") << (':' + QFile::encodeName(path("copy"))) << QByteArray("Asia/Kolkata");
        QTest::newRow("a path inside the zone directory")
            << (':' + QFile::encodeName(ZoneInfo) + "Asia/Tokyo") << QByteArray("Asia/Tokyo");
        // What is sent for any zone that cannot be named.
        QTest::newRow("zone data no zone holds") << (':' + QFile::encodeName(path("altered")))
                                                 << QByteArray("UTC+05:30");
        QTest::newRow("a missing file") << (':' + QFile::encodeName(path("missing"))) << QByteArray("UTC");
        QTest::newRow("a zone name") << QByteArray("Europe/Berlin") << QByteArray("Europe/Berlin");
    }

    void zoneFromFile()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, expected);
        setZone(zone);

        const QDateTime now = Util::currentZonedDateTime();
        const QByteArray id = now.timeZone().id();
        std::printf("TZ=%s: %s\n", zone.constData(), id.constData());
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
        QTest::newRow("a link into TZDIR") << path("link-into-zones") << zones << QByteArray("Asia/Kolkata");
        QTest::newRow("a copy of a zone in TZDIR") << path("copy-of-zones") << zones << QByteArray("Asia/Kolkata");
    }

    // No zone from a file that is no regular zone-sized file, and at once: a
    // FIFO must not block, /dev/zero must not be read to its end. Links name
    // the zone by its plain name, also under posix/, right/ or TZDIR.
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
        const QString log = m_dir.filePath(QStringLiteral("zone.log"));
        setLogFile(log);
        const QString file = path("watched");
        QVERIFY(QFile::copy(ZoneInfo + QStringLiteral("Australia/Adelaide"), file));
        setZone(':' + QFile::encodeName(file));
        const QByteArray found = QFile::encodeName(file) + " holds the zone ";

        for (int tick = 0; tick < 50; ++tick)
            QCOMPARE(Util::currentZonedDateTime().timeZone().id(), QByteArray("Australia/Adelaide"));
        QCOMPARE(fileData(log).count(found), 1);

        // Replaced as a system's tools replace it: a new file renamed over the old.
        const QString next = path("watched.next");
        QVERIFY(QFile::copy(ZoneInfo + QStringLiteral("Pacific/Auckland"), next));
        QVERIFY(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()) == 0);
        for (int tick = 0; tick < 50; ++tick)
            QCOMPARE(Util::currentZonedDateTime().timeZone().id(), QByteArray("Pacific/Auckland"));
        QCOMPARE(fileData(log).count(found), 2);
    }
};

QTEST_GUILESS_MAIN(TestZonedTime)
#include "test_zoned_time.moc"
