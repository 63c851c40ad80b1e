// The logger inside one process: its registry, hand-over from threads and the
// replacement of the log file.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

#include "core/logging/Log.h"
#include "core/logging/QxtLogger.h"
#include "core/logging/QxtLoggerEngine.h"

namespace {

// An engine that keeps what reaches it, and notes when it is closed and gone.
class CRecordingEngine : public QxtLoggerEngine
{
public:
    explicit CRecordingEngine(QStringList* events = nullptr)
        : m_events(events)
    {
    }
    ~CRecordingEngine() override
    {
        if (m_events) m_events->append(QStringLiteral("deleted"));
    }
    void openOutput() override {}
    void closeOutput() override
    {
        if (m_events) m_events->append(QStringLiteral("closed"));
    }
    bool isReady() const override { return true; }
    void writeFormatted(QxtLogger::LogLevel level, const QString& threadId, const QList<QVariant>& parts) override
    {
        entries.append({level, threadId, parts});
    }

    struct SEntry
    {
        QxtLogger::LogLevel level;
        QString threadId;
        QList<QVariant> parts;
    };
    QList<SEntry> entries;

private:
    QStringList* m_events;
};

QString threadIdText()
{
    return QString::number(quint64(reinterpret_cast<quintptr>(QThread::currentThreadId())));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether this process holds a descriptor open on path.
bool hasOpenDescriptor(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target) return true;
    }
    return false;
}

class TestLogger : public QObject
{
    Q_OBJECT

private:
    QxtLogger* m_logger = nullptr;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Made on this (the main) thread, which is then the logger's thread.
        m_logger = QxtLogger::loggerInstance();
        QVERIFY(m_logger);
        QCOMPARE(m_logger->engineNames(), QStringList{QStringLiteral("DEFAULT")});
        // The console starts at information and above.
        QVERIFY(!m_logger->isEngineLevelEnabled(QStringLiteral("DEFAULT"), QxtLogger::DebugLevel));
        QVERIFY(m_logger->isEngineLevelEnabled(QStringLiteral("DEFAULT"), QxtLogger::InfoLevel));
        m_logger->disableLoggerEngine(QStringLiteral("DEFAULT"));  // keep the test's output readable
    }

    void duplicateNameIsRefused()
    {
        auto* first = new CRecordingEngine;
        CRecordingEngine second;
        QSignalSpy added(m_logger, &QxtLogger::loggerEngineAdded);
        m_logger->addLoggerEngine(QStringLiteral("rec"), first);
        m_logger->addLoggerEngine(QStringLiteral("rec"), &second);
        QCOMPARE(added.count(), 1);
        QCOMPARE(m_logger->loggerEngine(QStringLiteral("rec")), first);
        QCOMPARE(m_logger->engineNames().count(QStringLiteral("rec")), 1);

        logMessage(LogLevel::Info, {QStringLiteral("hello")});
        QCOMPARE(first->entries.size(), 1);
        QCOMPARE(first->entries.at(0).parts, QVariantList{QStringLiteral("hello")});
        QCOMPARE(first->entries.at(0).threadId, threadIdText());
        QVERIFY(second.entries.isEmpty());

        // Deleting a registered engine directly takes its name out.
        QSignalSpy removed(m_logger, &QxtLogger::loggerEngineRemoved);
        delete first;
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral("rec"));
        QVERIFY(!m_logger->hasLoggerEngine(QStringLiteral("rec")));
    }

    void removeLoggerEngine()
    {
        const QStringList before = m_logger->engineNames();
        m_logger->removeLoggerEngine(QStringLiteral("no such engine"));
        QCOMPARE(m_logger->engineNames(), before);

        QStringList events;
        m_logger->addLoggerEngine(QStringLiteral("rec"), new CRecordingEngine(&events));
        m_logger->removeLoggerEngine(QStringLiteral("rec"));
        QCOMPARE(events, (QStringList{QStringLiteral("closed"), QStringLiteral("deleted")}));
        QVERIFY(!m_logger->hasLoggerEngine(QStringLiteral("rec")));

        // takeLoggerEngine hands the engine back unclosed.
        events.clear();
        auto* engine = new CRecordingEngine(&events);
        m_logger->addLoggerEngine(QStringLiteral("rec"), engine);
        QCOMPARE(m_logger->takeLoggerEngine(QStringLiteral("rec")), engine);
        QVERIFY(events.isEmpty());
        QVERIFY(!m_logger->takeLoggerEngine(QStringLiteral("rec")));
        delete engine;
    }

    void minimumLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("accepted");
        QTest::newRow("none") << int(QxtLogger::NoLevels) << 255;
        QTest::newRow("trace") << int(QxtLogger::TraceLevel) << 255;
        QTest::newRow("debug") << int(QxtLogger::DebugLevel) << 254;
        QTest::newRow("info") << int(QxtLogger::InfoLevel) << 252;
        QTest::newRow("warning") << int(QxtLogger::WarningLevel) << 248;
        QTest::newRow("error") << int(QxtLogger::ErrorLevel) << 240;
        QTest::newRow("critical") << int(QxtLogger::CriticalLevel) << 224;
        QTest::newRow("fatal") << int(QxtLogger::FatalLevel) << 192;
        QTest::newRow("write") << int(QxtLogger::WriteLevel) << 128;
    }

    void minimumLevel()
    {
        QFETCH(int, level);
        QFETCH(int, accepted);
        auto* engine = new CRecordingEngine;
        m_logger->addLoggerEngine(QStringLiteral("rec"), engine);
        m_logger->disableLevels(QStringLiteral("rec"), QxtLogger::LogLevels::fromInt(0x55));  // start from a mix
        m_logger->setEngineMinimumLevel(QStringLiteral("rec"), QxtLogger::LogLevel(level));
        for (int number = 0; number <= 8; ++number) {
            const int flag = number == 0 ? 0 : 1 << (number - 1);
            logMessage(LogLevel(number), {number});
            QCOMPARE(engine->isLevelEnabled(QxtLogger::LogLevel(flag)), (accepted & flag) != 0);
        }
        QList<int> written;
        for (const auto& entry : std::as_const(engine->entries)) written.append(entry.parts.at(0).toInt());
        QList<int> expected;
        for (int number = 1; number <= 8; ++number) {
            if (accepted & (1 << (number - 1))) expected.append(number);
        }
        QCOMPARE(written, expected);
        m_logger->removeLoggerEngine(QStringLiteral("rec"));
        m_logger->setEngineMinimumLevel(QStringLiteral("no such engine"), QxtLogger::InfoLevel);  // no effect, no crash
    }

    void entriesFromThreads()
    {
        const QString path = m_dir.filePath(QStringLiteral("threads.log"));
        setLogFile(path);
        constexpr int kWorkers = 4;
        constexpr int kEntries = 300;
        QString ids[kWorkers];
        std::atomic<int> done{0};
        const auto work = [&](int worker) {
            ids[worker] = threadIdText();
            for (int i = 0; i < kEntries; ++i) {
                logMessage(LogLevel::Info, {QStringLiteral("worker %1 entry %2").arg(worker).arg(i),
                               QStringLiteral("tail %1 %2\nmore %1 %2").arg(worker).arg(i)});
            }
            ++done;
        };
        // Threads Qt made and threads it did not.
        QThread* q0 = QThread::create(work, 0);
        QThread* q1 = QThread::create(work, 1);
        std::thread s2(work, 2);
        std::thread s3(work, 3);
        q0->start();
        q1->start();
        for (int i = 0; i < kEntries; ++i) {
            logMessage(LogLevel::Warning, {QStringLiteral("main entry %1").arg(i)});
            QCoreApplication::processEvents();
        }
        s2.join();
        s3.join();
        QVERIFY(q0->wait(10000));
        QVERIFY(q1->wait(10000));
        delete q0;
        delete q1;
        QCOMPARE(done.load(), kWorkers);
        QTRY_COMPARE_WITH_TIMEOUT(readAll(path).count('\n'), qsizetype(kEntries + kWorkers * kEntries * 3), 10000);

        const QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QRegularExpression workerHead(
            QStringLiteral("^(\\[[-\\d :.]{23}\\] \\[(\\d+)\\] \\[Info\\] )worker (\\d) entry (\\d+)$"));
        const QRegularExpression mainHead(
            QStringLiteral("^\\[[-\\d :.]{23}\\] \\[(\\d+)\\] \\[Warning\\] main entry (\\d+)$"));
        int next[kWorkers] = {};
        int nextMain = 0;
        for (qsizetype n = 0; n < lines.size(); ++n) {
            if (const auto m = mainHead.match(lines.at(n)); m.hasMatch()) {
                QCOMPARE(m.captured(1), threadIdText());
                QCOMPARE(m.captured(2).toInt(), nextMain++);
                continue;
            }
            const auto m = workerHead.match(lines.at(n));
            QVERIFY2(m.hasMatch(), qPrintable(lines.at(n)));
            const int worker = m.captured(3).toInt();
            const int entry = m.captured(4).toInt();
            QCOMPARE(m.captured(2), ids[worker]);
            QCOMPARE(entry, next[worker]++);
            // The rest of the entry follows at once, indented under the header.
            const QString indent(m.captured(1).size(), QLatin1Char(' '));
            QVERIFY(n + 2 < lines.size());
            QCOMPARE(lines.at(n + 1), indent + QStringLiteral("tail %1 %2").arg(worker).arg(entry));
            QCOMPARE(lines.at(n + 2), indent + QStringLiteral("more %1 %2").arg(worker).arg(entry));
            n += 2;
        }
        QCOMPARE(nextMain, kEntries);
        for (int worker = 0; worker < kWorkers; ++worker) QCOMPARE(next[worker], kEntries);
    }

    void secondLogFileReplacesTheFirst()
    {
        const QString first = m_dir.filePath(QStringLiteral("first.log"));
        const QString second = m_dir.filePath(QStringLiteral("second.log"));
        setLogFile(first);
        QCOMPARE(logFilePath(), first);
        logInfo("into first");
        QVERIFY(hasOpenDescriptor(first));

        setLogFile(second);
        QCOMPARE(logFilePath(), second);
        QVERIFY(!hasOpenDescriptor(first));
        QVERIFY(hasOpenDescriptor(second));
        logInfo("into second");
        QCOMPARE(m_logger->engineNames().count(QStringLiteral("file_log_engine")), 1);

        QVERIFY(readAll(first).endsWith("] [Info] into first\n"));
        QVERIFY(!readAll(first).contains("into second"));
        QVERIFY(readAll(second).endsWith("] [Info] into second\n"));
        QCOMPARE(readAll(second).count('\n'), 1);
    }

    void loggingCanBeSwitchedOff()
    {
        const QString path = m_dir.filePath(QStringLiteral("switch.log"));
        setLogFile(path);
        QCOMPARE(setLoggingEnabled(false), true);
        logInfo("dropped");
        QCOMPARE(setLoggingEnabled(true), false);
        logInfo("kept");
        QVERIFY(!readAll(path).contains("dropped"));
        QVERIFY(readAll(path).contains("kept"));
    }
};

}  // namespace

QTEST_GUILESS_MAIN(TestLogger)
#include "test_logger.moc"
