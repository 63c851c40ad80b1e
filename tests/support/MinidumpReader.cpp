#include "support/MinidumpReader.h"

#include <QFileInfo>
#include <QProcess>
#include <QSet>

namespace PN::Test {

QString defaultStackwalkPath()
{
    return QStringLiteral(PN_MINIDUMP_STACKWALK);
}

SMinidumpSummary readMinidump(const QString& minidumpPath, const QString& stackwalkPath)
{
    SMinidumpSummary summary;
    if (stackwalkPath.isEmpty() || !QFileInfo(stackwalkPath).isExecutable()) {
        summary.error = QStringLiteral("minidump_stackwalk not found (run scripts/install-deps): '%1'").arg(stackwalkPath);
        return summary;
    }
    QProcess process;
    process.start(stackwalkPath, {QStringLiteral("-m"), minidumpPath});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        summary.error = QStringLiteral("minidump_stackwalk failed: %1").arg(QString::fromUtf8(process.readAllStandardError()));
        return summary;
    }
    summary.output = process.readAllStandardOutput();

    // Lines: "Crash|reason|address|thread", "Module|file|...", "thread|frame|module|...".
    QSet<int> threads;
    QList<QList<QByteArray>> frames;
    for (const QByteArray& line : summary.output.split('\n')) {
        const QList<QByteArray> fields = line.split('|');
        if (fields.size() >= 4 && fields[0] == "Crash") {
            summary.crashReason = QString::fromUtf8(fields[1]);
            summary.crashAddress = QString::fromUtf8(fields[2]);
            bool numeric = false;
            summary.crashedThread = fields[3].toInt(&numeric);
            if (!numeric)
                summary.crashedThread = -1;
        } else if (fields.size() >= 2 && fields[0] == "Module") {
            summary.modules.append(QString::fromUtf8(fields[1]));
        } else if (fields.size() >= 3) {
            bool threadNumeric = false;
            bool frameNumeric = false;
            const int thread = fields[0].toInt(&threadNumeric);
            fields[1].toInt(&frameNumeric);
            if (threadNumeric && frameNumeric) {
                threads.insert(thread);
                frames.append(fields);
            }
        }
    }
    summary.threadCount = int(threads.size());
    for (const QList<QByteArray>& frame : frames) {
        if (frame[0].toInt() == summary.crashedThread)
            summary.crashedThreadModules.append(QString::fromUtf8(frame[2]));
    }
    summary.ok = !summary.crashReason.isEmpty();
    if (!summary.ok)
        summary.error = QStringLiteral("no crash record in the minidump");
    return summary;
}

} // namespace PN::Test
