// The log-file manager: compression of the previous log on the packer
// thread, upload and removal of archives, the e-mail list, test mode, and
// stopping the packer thread at quit.
#include "support/CRecordingFileStorage.h"
#include "support/CTestAvailabilityChecker.h"
#include "LogFilesTestHelpers.h"
#include "support/CTestUserSession.h"

#include "core/common/DeveloperEnvironment.h"
#include "core/logging/Log.h"
#include "core/logging/log_files/CFileCompressor.h"
#include "core/logging/log_files/CLogFileManager.h"
#include "core/logging/log_files/LogFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace PN::Test;

namespace {

// The fixture lists the recent address first and the older one last. Archives go to the last,
// e-mail lists to each.
const QString kOlder = QStringLiteral("older@example.com");
const QString kRecent = QStringLiteral("recent@example.com");

// Threads of this process named "Packer Thread" (the name Qt gives the OS thread).
int packerThreads()
{
    int count = 0;
    // Linux has one directory here per thread. A thread that ends between this listing and the
    // read gives empty contents and is not counted.
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        // The kernel keeps 15 characters of a thread name, so these 13 are not cut. The file ends
        // in a newline, which trimmed() removes.
        if (readFile(QStringLiteral("/proc/self/task/%1/comm").arg(task)).trimmed() == "Packer Thread")
            ++count;
    }
    return count;
}

// Unblocks a reader of the FIFO (the packer thread) by writing data and closing.
bool feedFifo(const QString& path, const QByteArray& data)
{
    // With O_NONBLOCK, opening a FIFO for writing fails at once when no reader has it open. A test
    // that feeds too early therefore gets false instead of hanging.
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // The data is small enough for the pipe buffer, so one write takes all of it. Closing the
    // descriptor afterwards gives the reader its end of file.
    const bool written = ::write(fd, data.constData(), static_cast<size_t>(data.size())) == data.size();
    ::close(fd);
    return written;
}

// Keeps the order of the requests, so index 0 is the first one sent.
QList<CUploadFileRequest> ofType(const QList<CUploadFileRequest>& requests, int type)
{
    QList<CUploadFileRequest> result;
    for (const CUploadFileRequest& request : requests)
        if (request.type == type)
            result.append(request);
    return result;
}

// Waits until the UTC second changes, so that two compressions get two names.
void waitForNextSecond()
{
    // Archive names have a resolution of one second. Without the wait, a second archive could get
    // the name of the first and replace it.
    const QString now = archiveFileName();
    QTRY_VERIFY_WITH_TIMEOUT(archiveFileName() != now, 2000);
}

// One log directory with its own log file, two remembered addresses and a server that is
// available. Declare it before the manager: locals are destroyed in reverse order, so the
// directory still exists while the manager shuts down.
struct SFixture
{
    SFixture()
    {
        logPath = dir.filePath(QStringLiteral("application.log"));
        // Redirects the log of the whole process, so log() also shows the warnings the manager
        // writes.
        setLogFile(logPath);
        user->setRememberedEmails({kRecent, kOlder});
        // Set before any manager exists, so a manager can send as soon as it is built. A test of
        // the offline case must change this first.
        availability->setAvailable(true);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString oldLog() const { return previousLogFilePath(logPath); }
    QString log() const { return QString::fromUtf8(readFile(logPath)); }
    // The manager and the test share the same objects, which lets a test change availability and
    // read the recorded requests while the manager runs.
    CLogFileManager::Deps deps() const { return CLogFileManager::Deps(user, storage, availability); }
    // Archives in the log directory, by name.
    QStringList archives() const { return QDir(dir.path()).entryList({QStringLiteral("*.log.gz")}, QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QString logPath;
    std::shared_ptr<CTestUserSession> user = std::make_shared<CTestUserSession>();
    std::shared_ptr<CRecordingFileStorage> storage = std::make_shared<CRecordingFileStorage>();
    std::shared_ptr<CTestAvailabilityChecker> availability = std::make_shared<CTestAvailabilityChecker>();
};

} // namespace

// Runs the manager against recorded storage and a real directory. Building it sends the e-mail
// lists and starts the packer thread if a previous log exists; once that log is compressed, the
// archives in the directory are uploaded and the stored ones deleted. Results arrive through the
// event loop, hence the QTRY macros. A FIFO in place of the previous log holds the packer thread
// at a known point.
class TestLogFileManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test and each data row. The test mode is cleared for the whole
    // process, and the wait keeps a packer thread of one test from being counted in the next.
    void cleanup()
    {
        qunsetenv("PN_TEENAGE_MUTANT_NINJA_TRACKER");
        Util::readDeveloperEnvironment();
        QTRY_COMPARE_WITH_TIMEOUT(packerThreads(), 0, 5000);
    }

    void compressesOnThePackerThreadThenUploadsOwnArchives()
    {
        SFixture f;
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("private.txt"));
        QVERIFY(writeFile(outside, "not a log"));
        // An archive left by an earlier run whose upload failed.
        const QString earlier = f.path(QStringLiteral("2020-02-02_10-00-00.log.gz"));
        QVERIFY(writeFile(earlier, CFileCompressor::gzipMember("earlier run\n")));
        // Files that share the directory but are not this program's archives.
        const QStringList foreign = {QStringLiteral("syslog.2.log.gz"), QStringLiteral("2020-01-01_00-00-00.log.gz.bak"),
                                     QStringLiteral("notes.txt")};
        for (const QString& name : foreign)
            QVERIFY(writeFile(f.path(name), "foreign"));
        // Its date is the earliest, so if links were followed, the file outside would be the first
        // upload.
        const QString link = f.path(QStringLiteral("2019-01-01_00-00-00.log.gz"));
        QVERIFY(QFile::link(outside, link));
        // The previous log as a FIFO: the compressor blocks reading it until fed.
        QCOMPARE(::mkfifo(f.oldLog().toLocal8Bit().constData(), 0600), 0);

        auto manager = std::make_unique<CLogFileManager>(f.deps());

        // The main thread goes on while the packer thread waits for the old log.
        QTRY_COMPARE_WITH_TIMEOUT(packerThreads(), 1, 5000);
        // Keeps the event loop running for a while, so that an upload started too early has the
        // chance to show up. Even the archive from the earlier run has to wait until compression
        // is over.
        QTest::qWait(50);
        QCOMPARE(ofType(f.storage->requests(), CUploadFileRequest::kLogArchive).size(), 0);
        QVERIFY(QFileInfo::exists(f.oldLog()));

        const QByteArray previousRun = "[2026-03-01 09:00:00.000] [1] [Info] Log started\nprevious run\n";
        QVERIFY(feedFifo(f.oldLog(), previousRun));

        // Two archives: the one from 2020 and the one just made. They are sent in name order, so
        // the old one is at index 0.
        QTRY_COMPARE_WITH_TIMEOUT(ofType(f.storage->requests(), CUploadFileRequest::kLogArchive).size(), 2, 10000);
        const QList<CUploadFileRequest> uploads = ofType(f.storage->requests(), CUploadFileRequest::kLogArchive);
        // The request carries the name without ".gz"; that part travels in the extension field.
        QCOMPARE(uploads.at(0).name, QStringLiteral("2020-02-02_10-00-00.log"));
        QCOMPARE(uploads.at(0).data, CFileCompressor::gzipMember("earlier run\n"));
        QVERIFY(isLogArchiveName(uploads.at(1).name + QStringLiteral(".gz")));
        // The copy is kept out of the log directory, where it would appear in the listings checked
        // below.
        const QString uploadedCopy = elsewhere.filePath(QStringLiteral("copy.gz"));
        QVERIFY(writeFile(uploadedCopy, uploads.at(1).data));
        QCOMPARE(gunzip(uploadedCopy), previousRun);
        for (const CUploadFileRequest& upload : uploads) {
            QCOMPARE(upload.extension, QStringLiteral("gz"));
            QCOMPARE(upload.folder, kOlder);   // the address signed in longest ago
            QVERIFY(upload.retryAllowed);
        }

        // Stored archives are deleted, the previous log is gone, the thread stopped.
        const QStringList remaining = {QFileInfo(link).fileName(), QStringLiteral("syslog.2.log.gz")};
        QTRY_COMPARE_WITH_TIMEOUT(f.archives(), remaining, 5000);
        QVERIFY(!QFileInfo::exists(f.oldLog()));
        QTRY_COMPARE_WITH_TIMEOUT(packerThreads(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(f.storage->liveReplies(), 0, 5000);

        // Nothing else in the directory was touched.
        for (const QString& name : foreign)
            QCOMPARE(readFile(f.path(name)), QByteArray("foreign"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(outside), QByteArray("not a log"));

        // The manager is destroyed before the log is read, so that a warning from its destructor
        // would be found as well.
        manager.reset();
        QVERIFY(!f.log().contains(QStringLiteral("packer thread did not stop")));
        QVERIFY(!f.log().contains(QStringLiteral("has failed")));
    }

    void emailListGoesToEveryAddressOnce()
    {
        SFixture f;
        f.user->setRememberedEmails({QStringLiteral("\u674e@example.com"), QStringLiteral("j\u00f6rg@example.com"), kOlder});
        CLogFileManager manager(f.deps());

        // Read without running the event loop: the lists are requested while the manager is being
        // built.
        const QList<CUploadFileRequest> lists = ofType(f.storage->requests(), CUploadFileRequest::kEmailList);
        QCOMPARE(lists.size(), 3);
        const QStringList folders = {QStringLiteral("\u674e@example.com"), QStringLiteral("j\u00f6rg@example.com"), kOlder};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(lists.at(i).folder, folders.at(i));
            QCOMPARE(lists.at(i).name, QStringLiteral("emails"));
            QCOMPARE(lists.at(i).extension, QStringLiteral("txt"));
            QVERIFY(lists.at(i).retryAllowed);
            // The contents are Latin-1, with one address per line. U+674E does not exist there and
            // becomes "?", while the o with diaeresis becomes the single byte F6. The folder keeps
            // the full address, so the two must not be derived from each other. Each address
            // receives the whole list.
            QCOMPARE(lists.at(i).data, QByteArray("?@example.com\nj\xf6rg@example.com\nolder@example.com\n"));
        }

        // Not again in this process, whatever availability does.
        f.availability->setAvailable(false);
        // Going from unavailable to available is what sends the list when the server was missing
        // at the start, so this would trigger a second round.
        f.availability->setAvailable(true);
        QCOMPARE(ofType(f.storage->requests(), CUploadFileRequest::kEmailList).size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(f.storage->liveReplies(), 0, 5000);
    }

    void uploadOutcome_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("archiveKept");
        QTest::newRow("stored") << 0 << false;
        // Any error other than 0 in this table must keep the archive, so that a later start can
        // send it.
        QTest::newRow("failed") << 3 << true;
        QTest::newRow("no data") << 1 << true;
    }

    void uploadOutcome()
    {
        QFETCH(int, error);
        QFETCH(bool, archiveKept);
        SFixture f;
        // Must be set before the manager is built, since the e-mail lists go out during
        // construction.
        f.storage->setError(error);
        QVERIFY(writeFile(f.oldLog(), "previous run\n"));

        CLogFileManager manager(f.deps());
        QTRY_COMPARE_WITH_TIMEOUT(ofType(f.storage->requests(), CUploadFileRequest::kLogArchive).size(), 1, 10000);
        // The request is recorded before its outcome is handled. The checks below need the
        // outcome, so the replies have to be gone first.
        QTRY_COMPARE_WITH_TIMEOUT(f.storage->liveReplies(), 0, 5000);

        QCOMPARE(f.archives().size(), archiveKept ? 1 : 0);
        // The previous log is removed in each row, also when the upload fails: by then its
        // contents are in the archive.
        QVERIFY(!QFileInfo::exists(f.oldLog()));
        QCOMPARE(f.log().contains(QStringLiteral("[Warning] Uploading of the compressed log file from the log file manager has failed")),
                 archiveKept);
        // Two warnings, one for each remembered address, as each gets its own upload.
        QCOMPARE(f.log().count(QStringLiteral("[Warning] Uploading of the email list from the log file manager has failed")),
                 archiveKept ? 2 : 0);
    }

    void serverAvailableLaterSendsOnlyTheEmailList()
    {
        SFixture f;
        f.availability->setAvailable(false);
        QVERIFY(writeFile(f.oldLog(), "previous run\n"));

        CLogFileManager manager(f.deps());
        // The previous log is deleted after its archive is written, so its absence marks the end
        // of compression.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(f.oldLog()), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(packerThreads(), 0, 5000);
        QCOMPARE(f.archives().size(), 1);
        QCOMPARE(f.storage->requests().size(), 0);

        f.availability->setAvailable(true);
        QCOMPARE(ofType(f.storage->requests(), CUploadFileRequest::kEmailList).size(), 2);
        // Gives a late archive upload time to appear. The archive stays where it is until a later
        // start; threeStartsInARow() shows it being sent then.
        QTest::qWait(50);
        QCOMPARE(ofType(f.storage->requests(), CUploadFileRequest::kLogArchive).size(), 0);
        QCOMPARE(f.archives().size(), 1);
    }

    void withoutRememberedAddressNothingLeaves()
    {
        SFixture f;
        // The address names the upload folder, so without one there is nowhere to send to.
        // Compression still takes place.
        f.user->setRememberedEmails({});
        QVERIFY(writeFile(f.oldLog(), "previous run\n"));
        QVERIFY(writeFile(f.path(QStringLiteral("2020-02-02_10-00-00.log.gz")), CFileCompressor::gzipMember("earlier\n")));

        CLogFileManager manager(f.deps());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(f.oldLog()), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(packerThreads(), 0, 5000);
        QTest::qWait(50);
        QCOMPARE(f.storage->requests().size(), 0);
        // The earlier archive and the one just made from the previous log.
        QCOMPARE(f.archives().size(), 2);
    }

    void testModeKeepsOldLogAndSendsNothing()
    {
        // The mode has to be in force before the manager is built, because construction already
        // sends lists and starts compression.
        qputenv("PN_TEENAGE_MUTANT_NINJA_TRACKER", "yes");
        Util::readDeveloperEnvironment();
        QVERIFY(Util::isTestMode());

        SFixture f;
        logInfo("run in test mode");
        QVERIFY(writeFile(f.path(QStringLiteral("2020-02-02_10-00-00.log.gz")), CFileCompressor::gzipMember("earlier\n")));
        // Rotation works in test mode as usual, so the line logged above moves to the old log. The
        // log is opened again afterwards because its file has been renamed.
        rotateLogFile(f.logPath);
        QVERIFY(readFile(f.oldLog()).contains("run in test mode"));
        setLogFile(f.logPath);

        CLogFileManager manager(f.deps());
        // The switch to available sends the lists in normal mode; here it must have no effect.
        f.availability->setAvailable(false);
        f.availability->setAvailable(true);
        QTest::qWait(100);
        QCOMPARE(packerThreads(), 0);
        QVERIFY(readFile(f.oldLog()).contains("run in test mode"));
        // The earlier archive is neither sent nor deleted, and no new one has joined it.
        QCOMPARE(f.archives(), QStringList{QStringLiteral("2020-02-02_10-00-00.log.gz")});
        QCOMPARE(f.storage->requests().size(), 0);
    }

    void noPreviousLogUploadsNoArchive()
    {
        SFixture f;
        QVERIFY(writeFile(f.path(QStringLiteral("2020-02-02_10-00-00.log.gz")), CFileCompressor::gzipMember("earlier\n")));

        CLogFileManager manager(f.deps());
        // Uploading archives follows a finished compression. With no previous log nothing is
        // compressed, so the earlier archive stays for another start, while the e-mail lists go
        // out regardless.
        QTest::qWait(100);
        QVERIFY(f.log().contains(QStringLiteral("[Warning] Old log file is not available")));
        QCOMPARE(packerThreads(), 0);
        QCOMPARE(ofType(f.storage->requests(), CUploadFileRequest::kLogArchive).size(), 0);
        QCOMPARE(ofType(f.storage->requests(), CUploadFileRequest::kEmailList).size(), 2);
        QCOMPARE(f.archives().size(), 1);
    }

    void threeStartsInARow()
    {
        SFixture f;
        f.availability->setAvailable(false);
        // Follows the order of a program start. Rotation must come before setLogFile(), so that
        // the new run writes to a fresh file, and the manager comes last, when the old log is in
        // place.
        const auto start = [&f] {
            rotateLogFile(f.logPath);
            setLogFile(f.logPath);
            return std::make_unique<CLogFileManager>(f.deps());
        };

        // Goes to the log the fixture opened; the second start then turns it into the old log.
        logInfo("first run");
        {
            auto second = start();
            logInfo("second run");
            QTRY_COMPARE_WITH_TIMEOUT(f.archives().size(), 1, 10000);
            // The archive can be seen before the old log is deleted. Waiting for both lets the
            // second manager finish before the next rotation moves a new file to that name.
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(f.oldLog()), 5000);
        }
        const QByteArray firstArchived = gunzip(f.path(f.archives().at(0)));
        QVERIFY(firstArchived.contains("first run"));
        QVERIFY(!firstArchived.contains("second run"));
        QVERIFY(f.log().contains(QStringLiteral("second run")));
        QVERIFY(!f.log().contains(QStringLiteral("first run")));

        waitForNextSecond();
        // Switched on between the two managers, so the third start is the first that may send
        // anything, and it sends the archives of both earlier runs.
        f.availability->setAvailable(true);
        {
            auto third = start();
            QTRY_COMPARE_WITH_TIMEOUT(ofType(f.storage->requests(), CUploadFileRequest::kLogArchive).size(), 2, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(f.archives().size(), 0, 5000);
        }
        const QList<CUploadFileRequest> uploads = ofType(f.storage->requests(), CUploadFileRequest::kLogArchive);
        // The names have a fixed width with the year first, so comparing them as text compares
        // their times.
        QVERIFY(uploads.at(0).name < uploads.at(1).name);
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("application.log")});
    }

    void quitWaitsForThePackerThreadOnlySoLong()
    {
        SFixture f;
        // Nothing feeds this FIFO before the manager is gone, so the packer thread is sure to be
        // still reading when the destructor runs.
        QCOMPARE(::mkfifo(f.oldLog().toLocal8Bit().constData(), 0600), 0);

        // Should the destructor wait without limit, this unblocks it after a while,
        // so the test fails instead of hanging.
        std::promise<void> done;
        std::future<void> doneFuture = done.get_future();
        const QString fifo = f.oldLog();
        // Written by the valve thread and read by the test, hence atomic.
        std::atomic<bool> valveOpened = false;
        std::thread safetyValve([&doneFuture, &valveOpened, fifo] {
            // Setting the promise wakes this wait early and the FIFO stays untouched; it is fed
            // after ten seconds without that signal.
            if (doneFuture.wait_for(std::chrono::seconds(10)) == std::future_status::timeout)
                valveOpened = feedFifo(fifo, "released by the safety valve\n");
        });

        // The second argument bounds the destructor's wait for the packer thread, in milliseconds.
        auto manager = std::make_unique<CLogFileManager>(f.deps(), 200);
        QTRY_COMPARE_WITH_TIMEOUT(packerThreads(), 1, 5000);

        manager.reset();
        // Returned on its own 200 ms bound: the packer thread still waits on
        // its read, which nothing but the valve could have ended.
        const int leftRunning = packerThreads();
        // The valve is released and joined before the checks below. A failed check returns from
        // the function, and destroying a std::thread that is still joinable ends the program.
        done.set_value();
        safetyValve.join();

        // A false value shows that the destructor came back without help. The thread count, taken
        // before the valve was released, shows that it did not wait for the read to end.
        QVERIFY(!valveOpened);
        QCOMPARE(leftRunning, 1);
        QVERIFY(f.log().contains(QStringLiteral("[Warning] The packer thread did not stop within 200 ms")));

        // Left to itself, the thread ends once its read returns, and writes no
        // archive: it was asked to stop.
        QVERIFY(feedFifo(f.oldLog(), "previous run\n"));
        // The manager no longer exists at this point, so the thread has to finish without it.
        QTRY_COMPARE_WITH_TIMEOUT(packerThreads(), 0, 5000);
        QCOMPARE(f.archives().size(), 0);
        QCOMPARE(f.storage->requests().size(), 2);   // the e-mail lists only
    }
};

// Sets up an application object without a GUI, which the waits in the tests need for their event
// loop.
QTEST_GUILESS_MAIN(TestLogFileManager)
#include "test_log_file_manager.moc"
