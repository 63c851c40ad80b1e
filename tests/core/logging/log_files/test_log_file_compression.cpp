// The gzip archive, the rotation of the log at start, archive names and the
// crash reporter's log copy.
#include "LogFilesTestHelpers.h"

#include "core/logging/Log.h"
#include "core/logging/log_files/CFileCompressor.h"
#include "core/logging/log_files/LogFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace PN::Test;

namespace {

// Folds the four bytes from the highest offset down, so the byte at offset lands in the lowest
// bits: 01 02 00 00 gives 0x0201, or 513. The caller must make sure that offset + 3 lies inside
// the array.
quint32 littleEndianAt(const QByteArray& bytes, qsizetype offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(offset + i));
    return value;
}

QByteArray logLikeText(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("[2026-03-01 10:%1:%2.000] [140%3] [Info] Uploading file to S3 \u00e9\u4e2d\n")
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 59, 2, 10, QLatin1Char('0'))
                    .arg(i % 7)
                    .toUtf8();
    return text;
}

// The seed is fixed, so each run compresses the same bytes and a failure can be repeated.
QByteArray randomBytes(qsizetype size)
{
    QRandomGenerator generator(20260301);
    // The array starts with undefined contents; the loop below must write each byte before it is
    // used.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Matches by suffix alone, which is wider than isLogArchiveName(). The crash copy test relies on
// that to notice an archive under another name.
QStringList archivesIn(const QString& directory)
{
    return QDir(directory).entryList({QStringLiteral("*.log.gz")}, QDir::Files);
}

} // namespace

// Checks the compressor and the free functions around it on real files, each test in its own
// temporary directory. The archive is judged by means other than the compressor: qCompress for the
// deflate stream, the bitwise CRC for the trailer and the gunzip tool for the whole. A slot ending
// in _data fills the table for the slot of the same name, which then runs once per row.
class TestLogFileCompression : public QObject
{
    Q_OBJECT

private slots:
    void archiveIsOneGzipMemberOfTheInput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("one line") << QByteArray("[2026-03-01 10:00:00.000] [1] [Info] Log started\n");
        // Several of the compressor's input slices, and beyond one deflate window.
        QTest::newRow("long log") << logLikeText(60000);
        // The 17 extra bytes make the size 3145745, which is odd, so an input read in slices of an
        // even size ends with a partly filled one.
        QTest::newRow("incompressible") << randomBytes(3 * 1024 * 1024 + 17);
    }

    void archiveIsOneGzipMemberOfTheInput()
    {
        QFETCH(QByteArray, input);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("application.log.old"));
        const QString out = dir.filePath(QStringLiteral("2026-03-01_10-00-00.log.gz"));
        QVERIFY(writeFile(in, input));

        CFileCompressor compressor;
        // The spies must be connected before compress() runs. The counts are read straight after
        // it with no event loop in between, so the signals have to be emitted before it returns.
        QSignalSpy finished(&compressor, &CFileCompressor::finished);
        QSignalSpy failed(&compressor, &CFileCompressor::failed);
        QVERIFY(compressor.compress(in, out));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0), (QVariantList{in, out}));
        QCOMPARE(failed.size(), 0);

        const QByteArray archive = readFile(out);
        // The smallest archive is 10 header bytes, 2 bytes of deflate stream and 8 trailer bytes.
        // The check also keeps the offsets below inside the array.
        QVERIFY(archive.size() >= 20);
        // Compared as a whole, so a header that varied with the file name or the time would fail
        // here.
        QCOMPARE(archive.left(10).toHex(), QByteArray("1f8b080000000000000b"));

        // The raw deflate stream at level 9, as zlib makes it: qCompress's output
        // without its length prefix, zlib header and Adler-32 trailer.
        const QByteArray stream = archive.mid(10, archive.size() - 18);
        // qCompress makes no zlib stream for empty input, so there would be nothing to cut out.
        // The expected two bytes, an empty final deflate block, are written out instead.
        const QByteArray expectedStream = input.isEmpty() ? QByteArray::fromHex("0300")
                                                           : qCompress(input, 9).mid(6).chopped(4);
        // The sizes come first because QCOMPARE prints both numbers, which says more than the
        // plain failure of the byte comparison below.
        QCOMPARE(stream.size(), expectedStream.size());
        QVERIFY(stream == expectedStream);

        // The trailer holds the CRC-32 of the uncompressed input, then its length, both
        // little-endian. The "one line" row has 49 bytes, so its archive ends in 31 00 00 00.
        QCOMPARE(littleEndianAt(archive, archive.size() - 8), bitwiseCrc32(input));
        QCOMPARE(littleEndianAt(archive, archive.size() - 4), static_cast<quint32>(input.size()));

        // A null result means gunzip refused the file, an empty one that it unpacked to nothing.
        // The "empty" row needs both checks, since a null array equals an empty one in the
        // comparison.
        const QByteArray restored = gunzip(out);
        QVERIFY2(!restored.isNull(), "gunzip rejected the archive");
        QVERIFY(restored == input);
        // The input is left alone; the caller removes it.
        QVERIFY(QFileInfo::exists(in));
    }

    void failureLeavesNoArchive_data()
    {
        QTest::addColumn<bool>("inputExists");
        QTest::addColumn<QString>("outputName");
        QTest::newRow("no input") << false << QStringLiteral("2026-03-01_10-00-00.log.gz");
        // The input is fine here, so the failure comes from the output side: compress() must not
        // create the missing directory.
        QTest::newRow("output directory missing") << true << QStringLiteral("missing/2026-03-01_10-00-00.log.gz");
    }

    void failureLeavesNoArchive()
    {
        QFETCH(bool, inputExists);
        QFETCH(QString, outputName);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("application.log.old"));
        const QString out = dir.filePath(outputName);
        if (inputExists)
            QVERIFY(writeFile(in, "old log\n"));

        CFileCompressor compressor;
        QSignalSpy finished(&compressor, &CFileCompressor::finished);
        QSignalSpy failed(&compressor, &CFileCompressor::failed);
        QVERIFY(!compressor.compress(in, out));
        QCOMPARE(finished.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0), (QVariantList{in, out}));
        QVERIFY(!QFileInfo::exists(out));
        // The input must survive a failure, as it is then the sole copy of the old log.
        QCOMPARE(QFileInfo::exists(in), inputExists);
        // Nothing half-written beside it either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), inputExists ? 1 : 0);
    }

    void existingArchiveIsReplaced()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("application.log.old"));
        const QString out = dir.filePath(QStringLiteral("2026-03-01_10-00-00.log.gz"));
        QVERIFY(writeFile(in, "second\n"));
        // The existing file is far longer than the new archive. If it were overwritten without
        // being cut, the leftover bytes would make gunzip exit with an error.
        QVERIFY(writeFile(out, QByteArray(5000, 'x')));

        CFileCompressor compressor;
        QVERIFY(compressor.compress(in, out));
        QCOMPARE(gunzip(out), QByteArray("second\n"));
    }

    void rotation_data()
    {
        QTest::addColumn<bool>("currentExists");
        QTest::addColumn<bool>("oldExists");
        QTest::addColumn<QByteArray>("expectedOld");
        QTest::newRow("both") << true << true << QByteArray("current run");
        QTest::newRow("current only") << true << false << QByteArray("current run");
        // A null expectedOld stands for "no old log afterwards". Here the log from the run before
        // goes away although no current log takes its place.
        QTest::newRow("old only: removed") << false << true << QByteArray();
        QTest::newRow("neither") << false << false << QByteArray();
    }

    void rotation()
    {
        QFETCH(bool, currentExists);
        QFETCH(bool, oldExists);
        QFETCH(QByteArray, expectedOld);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("application.log"));
        const QString old = previousLogFilePath(path);
        QCOMPARE(old, path + QStringLiteral(".old"));
        // An archive next to the log shows that rotation touches the two log files and nothing
        // else.
        const QString bystander = dir.filePath(QStringLiteral("2026-01-01_00-00-00.log.gz"));
        QVERIFY(writeFile(bystander, "archive"));
        if (currentExists)
            QVERIFY(writeFile(path, "current run"));
        if (oldExists)
            QVERIFY(writeFile(old, "run before"));

        rotateLogFile(path);

        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QFileInfo::exists(old), !expectedOld.isNull());
        if (!expectedOld.isNull())
            QCOMPARE(readFile(old), expectedOld);
        QCOMPARE(readFile(bystander), QByteArray("archive"));
    }

    void rotationCreatesMissingDirectory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a/b/application.log"));
        rotateLogFile(path);
        // Both missing levels are created, but no log file: opening one is left to setLogFile().
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("a/b"))).isDir());
        QVERIFY(!QFileInfo::exists(path));

        // A directory that cannot be made is ignored.
        const QString blocker = dir.filePath(QStringLiteral("file"));
        QVERIFY(writeFile(blocker, "not a directory"));
        rotateLogFile(blocker + QStringLiteral("/sub/application.log"));
        QCOMPARE(readFile(blocker), QByteArray("not a directory"));
    }

    void archiveNameIsTheUtcTimeOfCompression()
    {
        // The name holds whole seconds. A name made at 10:00:00.900 reads as 10:00:00, which is
        // before the moment the test began, so the lower bound is moved back by one second.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1000);
        const QString name = archiveFileName();
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY2(isLogArchiveName(name), qPrintable(name));
        QVERIFY(name.endsWith(QStringLiteral(".log.gz")));
        // The pattern yyyy-MM-dd_HH-mm-ss covers the first 19 characters. fromString() takes them
        // as local time; setTimeZone() then keeps the digits and declares them UTC, without
        // converting.
        QDateTime time = QDateTime::fromString(name.left(19), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        time.setTimeZone(QTimeZone::utc());
        QVERIFY(time >= before && time <= after);
    }

    void archiveNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ours");
        QTest::newRow("ours") << QStringLiteral("2026-03-01_10-00-59.log.gz") << true;
        QTest::newRow("other gzip log") << QStringLiteral("syslog.2.log.gz") << false;
        QTest::newRow("suffix after") << QStringLiteral("2026-03-01_10-00-59.log.gz.bak") << false;
        QTest::newRow("prefix before") << QStringLiteral("x2026-03-01_10-00-59.log.gz") << false;
        QTest::newRow("upper case") << QStringLiteral("2026-03-01_10-00-59.LOG.GZ") << false;
        // The digits are in the right places but there is no month 13, so matching the shape of
        // the name is not enough.
        QTest::newRow("impossible date") << QStringLiteral("2026-13-45_10-00-59.log.gz") << false;
        QTest::newRow("no time") << QStringLiteral("2026-03-01.log.gz") << false;
    }

    void archiveNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, ours);
        QCOMPARE(isLogArchiveName(name), ours);
    }

    void onlyOwnArchivesAreListed()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("secret.txt"));
        QVERIFY(writeFile(outside, "not a log"));
        const QStringList ours = {QStringLiteral("2025-12-31_23-59-59.log.gz"), QStringLiteral("2026-01-02_00-00-00.log.gz")};
        for (const QString& name : ours)
            QVERIFY(writeFile(dir.filePath(name), "gz"));
        for (const char* name : {"notes.log.gz", "2026-01-01_00-00-00.log.gz.part", "application.log", "application.log.old"})
            QVERIFY(writeFile(dir.filePath(QString::fromLatin1(name)), "other"));
        // The link has a valid archive name but points outside the directory. Listing it would let
        // the upload send a file that is no log. The directory made below has a valid name too and
        // must be left out as well.
        QVERIFY(QFile::link(outside, dir.filePath(QStringLiteral("2026-01-01_00-00-00.log.gz"))));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("2026-01-03_00-00-00.log.gz")));

        // The result is absolute paths in name order, which for these names is also order of time.
        QCOMPARE(logArchivesIn(dir.path()),
                 (QStringList{QDir(dir.path()).absoluteFilePath(ours.at(0)), QDir(dir.path()).absoluteFilePath(ours.at(1))}));
    }

    void crashCopyGoesIntoTheGivenDirectory()
    {
        QTemporaryDir logDir;
        QTemporaryDir privateDir;
        const QString logPath = logDir.filePath(QStringLiteral("application.log"));
        setLogFile(logPath);
        logInfo("line for the crash report");
        // Taken before the call, so that an archive placed in the shared temporary directory on
        // the way shows up as a difference.
        const QStringList tempArchivesBefore = archivesIn(QDir::tempPath());

        bool written = false;
        const QString archive = compressCurrentLogFile(privateDir.path(), &written);
        QVERIFY(written);
        QCOMPARE(QFileInfo(archive).absolutePath(), QFileInfo(privateDir.path()).absoluteFilePath());
        QVERIFY(isLogArchiveName(QFileInfo(archive).fileName()));
        // This holds as long as nothing is logged between the copy and this read.
        QCOMPARE(gunzip(archive), readFile(logPath));
        QVERIFY(readFile(logPath).contains("line for the crash report"));
        QCOMPARE(archivesIn(QDir::tempPath()), tempArchivesBefore);
        QCOMPARE(archivesIn(logDir.path()), QStringList());

        // No directory, a missing one, or no log: no archive.
        bool ok = true;
        // The flag is true before each of these calls, so a call that fails without writing it is
        // caught too.
        compressCurrentLogFile(QString(), &ok);
        QVERIFY(!ok);
        ok = true;
        compressCurrentLogFile(privateDir.filePath(QStringLiteral("missing")), &ok);
        QVERIFY(!ok);
        // The log path is shared by the whole process. This case comes last because the current
        // log is unusable from here on.
        setLogFile(logDir.filePath(QStringLiteral("missing/application.log")));
        ok = true;
        compressCurrentLogFile(privateDir.path(), &ok);
        QVERIFY(!ok);
    }
};

QTEST_GUILESS_MAIN(TestLogFileCompression)
#include "test_log_file_compression.moc"
