// Throughput of the log file from four threads, and what a log call costs its
// caller, beside plain fprintf to a file of the same entries.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/logging/Log.h"
#include "core/logging/QxtLogger.h"

namespace {

// The result names spell out "4 threads", so they have to change along with this. Together the
// threads write 200,000 entries.
constexpr int kThreads = 4;
constexpr int kEntriesPerThread = 50000;

struct SResult
{
    const char* name;
    qint64 entries;
    // From the start of the run until the queued work is handled, unlike the next field, which
    // covers only the time callers spend in the call.
    double wallSeconds;
    double callerNs;  // mean time inside the call, per entry
};

// Shared by all the variants, so they write the same message text. It is called before the clock
// of an entry starts.
QString entryText(int thread, int entry)
{
    return QStringLiteral("bench entry %1 of worker %2 with some ordinary text").arg(entry).arg(thread);
}

// Runs work(thread) on kThreads threads; the main thread's event loop runs
// until all have finished and everything they posted has been handled.
double runThreads(const std::function<void(int)>& work)
{
    QElapsedTimer wall;
    wall.start();
    std::vector<QThread*> threads;
    std::atomic<int> finished{0};
    for (int t = 0; t < kThreads; ++t) {
        QThread* thread = QThread::create(work, t);
        // The context object makes this run on the main thread, and being queued it is not lost if
        // a thread ends before exec() is entered.
        QObject::connect(thread, &QThread::finished, qApp, [&finished] {
            // Posted after every entry of the finished threads, so it runs last.
            if (++finished == kThreads) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
        threads.push_back(thread);
    }
    // Started only when all are connected, as a thread that finished earlier would not be counted
    // and exec() would never return.
    for (QThread* thread : threads) thread->start();
    QCoreApplication::exec();
    const double seconds = wall.nsecsElapsed() / 1e9;
    for (QThread* thread : threads) {
        // finished is emitted while the thread is still winding down, so it has to be joined
        // before it is deleted.
        thread->wait();
        delete thread;
    }
    return seconds;
}

SResult benchLogThreads()
{
    std::atomic<qint64> callerNs{0};
    const double seconds = runThreads([&callerNs](int t) {
        qint64 ns = 0;
        for (int i = 0; i < kEntriesPerThread; ++i) {
            const QVariantList parts{entryText(t, i)};
            const auto start = std::chrono::steady_clock::now();
            logMessage(LogLevel::Info, parts);
            ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        }
        // Each thread sums into a local and adds it once at the end, which keeps contention on the
        // atomic out of the timed calls.
        callerNs += ns;
    });
    const qint64 entries = qint64(kThreads) * kEntriesPerThread;
    // The sum over all threads divided by all entries: 400 ms spent in total over 200,000 entries
    // is 2,000 ns each. As the threads overlap, that sum may exceed the wall time.
    return {"logMessage, 4 threads -> file engine", entries, seconds, double(callerNs) / entries};
}

// No threads and no event loop here: the calls come from the thread that made the logger. The wall
// time also includes making the texts.
SResult benchLogMainThread()
{
    QElapsedTimer wall;
    wall.start();
    qint64 ns = 0;
    const int count = kEntriesPerThread;
    for (int i = 0; i < count; ++i) {
        const QVariantList parts{entryText(0, i)};
        const auto start = std::chrono::steady_clock::now();
        logMessage(LogLevel::Info, parts);
        ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    }
    return {"logMessage, logger's own thread (direct)", count, wall.nsecsElapsed() / 1e9, double(ns) / count};
}

SResult benchFprintf(const QString& path)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "a");
    // Zero entries and zero seconds; the table guards its division, so the row still prints, with
    // a rate of 0.
    if (!file) return {"fprintf (failed to open)", 0, 0, 0};
    std::atomic<qint64> callerNs{0};
    const double seconds = runThreads([&callerNs, file](int t) {
        const unsigned long long threadId = quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
        qint64 ns = 0;
        for (int i = 0; i < kEntriesPerThread; ++i) {
            const QByteArray text = entryText(t, i).toUtf8();
            const auto start = std::chrono::steady_clock::now();
            timespec now;
            // The time stamp is made inside the timed part, as formatting it is part of the cost
            // of an entry. Dividing nanoseconds by 1,000,000 gives the milliseconds: 123,456,789
            // becomes 123.
            clock_gettime(CLOCK_REALTIME, &now);
            tm local;
            localtime_r(&now.tv_sec, &local);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
            // stdio locks the FILE for the length of each call, so lines from different threads do
            // not mix.
            std::fprintf(file, "[%s.%03ld] [%llu] [Info] %s\n", stamp, now.tv_nsec / 1000000, threadId,
                         text.constData());
            ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        }
        callerNs += ns;
    });
    // runThreads() has joined the writers, so nobody uses the file any more. The flush of the last
    // buffer falls outside the measured time.
    std::fclose(file);
    const qint64 entries = qint64(kThreads) * kEntriesPerThread;
    return {"fprintf, 4 threads, one buffered FILE", entries, seconds, double(callerNs) / entries};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;

    QxtLogger* logger = QxtLogger::loggerInstance();  // made on the main thread
    logger->disableLoggerEngine(QStringLiteral("DEFAULT"));
    // Set before the first variant runs; both logMessage variants then write with this setup.
    setLogFile(dir.filePath(QStringLiteral("bench.log")));

    std::vector<SResult> results;
    results.push_back(benchLogThreads());
    results.push_back(benchLogMainThread());
    results.push_back(benchFprintf(dir.filePath(QStringLiteral("fprintf.log"))));

    std::printf("%-42s %10s %10s %14s %16s\n", "variant", "entries", "wall s", "entries/s", "caller ns/entry");
    for (const SResult& r : results) {
        // Entries are cast to long long to match %lld, since the width of qint64's underlying type
        // must agree with the format.
        std::printf("%-42s %10lld %10.3f %14.0f %16.0f\n", r.name, static_cast<long long>(r.entries), r.wallSeconds,
                    r.wallSeconds > 0 ? r.entries / r.wallSeconds : 0.0, r.callerNs);
    }
    return 0;
}
