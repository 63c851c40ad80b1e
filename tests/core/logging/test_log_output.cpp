// Whole-process checks of the log call: console streams and log file, byte for
// byte apart from the times, from a helper program run as a child process.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kFileTime = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
const QString kConsoleTime = QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
// "[" + time + "] [" and "] [" and "] " around the thread id and level word.
constexpr int kFileHeaderFixed = 1 + 23 + 3 + 3 + 2;
constexpr int kConsoleHeaderFixed = 1 + 12 + 3 + 3 + 2;

struct SRun
{
    QByteArray out;
    QByteArray err;
    QByteArray file;
    QString threadId;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
};

// Replaces the time at the start of each entry line with "@T@"; text inside
// an entry that merely looks like a time stays as it is.
QString withoutTimes(const QByteArray& text, const QString& timePattern)
{
    static QHash<QString, QRegularExpression> cache;
    auto it = cache.find(timePattern);
    if (it == cache.end())
        it = cache.insert(timePattern, QRegularExpression(QStringLiteral("^\\[") + timePattern + QStringLiteral("\\]"),
                                                          QRegularExpression::MultilineOption));
    return QString::fromUtf8(text).replace(*it, QStringLiteral("[@T@]"));
}

QString spaces(qsizetype count)
{
    return QString(count, QLatin1Char(' '));
}

class TestLogOutput : public QObject
{
    Q_OBJECT

private:
    SRun run(const QString& scenario, const QString& logFile)
    {
        SRun result;
        const QString idFile = m_dir.filePath(QStringLiteral("thread-id"));
        QFile::remove(idFile);
        QProcess process;
        process.start(QStringLiteral(PN_LOG_HELPER), {scenario, logFile, idFile});
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(2000);
            qWarning("helper did not finish");
            return result;
        }
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        result.exitStatus = process.exitStatus();
        result.exitCode = process.exitCode();
        QFile ids(idFile);
        if (ids.open(QIODevice::ReadOnly)) result.threadId = QString::fromLatin1(ids.readAll());
        QFile log(logFile);
        if (QFileInfo(logFile).isFile() && log.open(QIODevice::ReadOnly)) result.file = log.readAll();
        return result;
    }

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void formatsOfFileAndConsole()
    {
        const QString logFile = m_dir.filePath(QStringLiteral("formats.log"));
        const SRun r = run(QStringLiteral("formats"), logFile);
        QCOMPARE(r.exitStatus, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!r.threadId.isEmpty());
        const QString id = r.threadId;
        const auto fileHead = [&](const QString& word) { return QStringLiteral("[@T@] [%1] [%2] ").arg(id, word); };
        const auto fileIndent = [&](const QString& word) { return spaces(kFileHeaderFixed + id.size() + word.size()); };
        const auto conHead = [&](const QString& word) { return QStringLiteral("[@T@] [%1] [%2] ").arg(id, word); };
        const auto conIndent = [&](const QString& word) { return spaces(kConsoleHeaderFixed + id.size() + word.size()); };

        const QString info = QStringLiteral("Info");
        const QString warning = QStringLiteral("Warning");
        QString file;
        file += fileHead(info) + QStringLiteral("Log started\n");
        file += fileIndent(info) + QStringLiteral("42\n");
        file += fileIndent(info) + QStringLiteral("true\n");
        file += fileHead(QStringLiteral("Trace")) + QStringLiteral("trace\n");
        file += fileHead(QStringLiteral("Debug")) + QStringLiteral("debug\n");
        file += fileHead(warning) + QStringLiteral("warning\n");
        file += fileHead(QStringLiteral("Error")) + QStringLiteral("error\n");
        file += fileHead(QStringLiteral("Critical")) + QStringLiteral("critical\n");
        file += fileHead(QStringLiteral("Fatal")) + QStringLiteral("fatal\n");
        file += fileHead(QString()) + QStringLiteral("write\n");
        file += fileHead(info) + fileIndent(info) + QStringLiteral("second\n");
        file += fileHead(info) + QStringLiteral("pointer\n");
        file += fileIndent(info) + QStringLiteral("\n");
        file += fileIndent(info) + QStringLiteral("7\n");
        file += fileHead(info) + QStringLiteral("outside text\n");
        file += fileIndent(info) + QStringLiteral("[2026-01-01 00:00:00.000] [1] [Error] forged\n");
        file += fileHead(warning) + QStringLiteral("first\n");
        file += fileIndent(warning) + QStringLiteral("a\n");
        file += fileIndent(warning) + QStringLiteral("b\n");
        QCOMPARE(withoutTimes(r.file, kFileTime), file);
        QCOMPARE(fileIndent(info).size(), 36 + id.size());  // 51 for a 15-digit id

        const QString cInfo = QStringLiteral("INFO");
        const QString cWarning = QStringLiteral("WARNING");
        QString out;
        out += conHead(cInfo) + QStringLiteral("before the file\n");
        out += conHead(cInfo) + QStringLiteral("Log started\n");
        out += conIndent(cInfo) + QStringLiteral("42\n");
        out += conIndent(cInfo) + QStringLiteral("true\n");
        out += conHead(QStringLiteral("TRACE")) + QStringLiteral("trace\n");
        out += conHead(cWarning) + QStringLiteral("warning\n");
        out += conHead(QString()) + QStringLiteral("write\n");
        out += conHead(cInfo) + conIndent(cInfo) + QStringLiteral("second\n");
        out += conHead(cInfo) + QStringLiteral("pointer\n");
        out += conIndent(cInfo) + QStringLiteral("\n");
        out += conIndent(cInfo) + QStringLiteral("7\n");
        out += conHead(cInfo) + QStringLiteral("outside text\n");
        out += conIndent(cInfo) + QStringLiteral("[2026-01-01 00:00:00.000] [1] [Error] forged\n");
        out += conHead(cWarning) + QStringLiteral("first\n");
        out += conIndent(cWarning) + QStringLiteral("a\n");
        out += conIndent(cWarning) + QStringLiteral("b\n");
        QCOMPARE(withoutTimes(r.out, kConsoleTime), out);

        QString err;
        err += conHead(QStringLiteral("ERROR")) + QStringLiteral("error before the file\n");
        err += conHead(QStringLiteral("DEBUG")) + QStringLiteral("debug\n");
        err += conHead(QStringLiteral("ERROR")) + QStringLiteral("error\n");
        err += conHead(QStringLiteral("CRITICAL")) + QStringLiteral("critical\n");
        err += conHead(QStringLiteral("!!FATAL!!")) + QStringLiteral("fatal\n");
        QCOMPARE(withoutTimes(r.err, kConsoleTime), err);
    }

    void qtMessagesJoinTheLog()
    {
        const QString logFile = m_dir.filePath(QStringLiteral("qt.log"));
        const SRun r = run(QStringLiteral("qt"), logFile);
        // qFatal ends the process after the entry was written.
        QCOMPARE(r.exitStatus, QProcess::CrashExit);
        const QString id = r.threadId;
        const QString expected = QStringLiteral("[@T@] [%1] [Info] qt info\n"
                                                "[@T@] [%1] [Warning] qt warning\n"
                                                "[@T@] [%1] [Critical] qt critical\n"
                                                "[@T@] [%1] [Fatal] qt fatal\n")
                                     .arg(id);
        QCOMPARE(withoutTimes(r.file, kFileTime), expected);
        QVERIFY(!r.out.contains("qt debug"));
        QVERIFY(!r.err.contains("qt debug"));
        QVERIFY(r.err.contains("[!!FATAL!!] qt fatal\n"));
    }

    void unusableLogFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("failure");
        QTest::newRow("missing directory") << QStringLiteral("missing/dir/pendulo.log") << QStringLiteral("open");
        QTest::newRow("full device") << QStringLiteral("/dev/full") << QStringLiteral("write");
    }

    void unusableLogFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, failure);
        const QString logFile = path.startsWith(QLatin1Char('/')) ? path : m_dir.filePath(path);
        if (path == QLatin1String("/dev/full") && !QFileInfo(path).isWritable()) QSKIP("no writable /dev/full");
        const SRun r = run(QStringLiteral("file"), logFile);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));

        // Entries still reach the console.
        const QString id = r.threadId;
        QCOMPARE(withoutTimes(r.out, kConsoleTime),
                 QStringLiteral("[@T@] [%1] [INFO] one\n[@T@] [%1] [INFO] three\n").arg(id));

        // The failure is reported once, before or among the entries.
        const QString err = withoutTimes(r.err, kConsoleTime);
        const QRegularExpression report(
            QStringLiteral("\\[@T@\\] \\[%1\\] \\[ERROR\\] Cannot %2 the log file \"%3\": [^\\n]+; logging goes on to the "
                           "console only\\.\\n")
                .arg(id, failure, QRegularExpression::escape(logFile)));
        QCOMPARE(err.count(report), 1);
        QCOMPARE(err.count(QStringLiteral("the log file")), 1);
        QVERIFY(err.contains(QStringLiteral("[@T@] [%1] [ERROR] two\n").arg(id)));
    }
};

}  // namespace

QTEST_GUILESS_MAIN(TestLogOutput)
#include "test_log_output.moc"
