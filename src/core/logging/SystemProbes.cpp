/*
 * Answers each question by reading the environment, a symbolic link or the output of a short-lived
 * child process. The probes for memory and browser go through runCommand and wait for the child,
 * so the calling thread blocks for up to 5 s per command. Failure shows in the results, as zeros
 * or marker texts, and no state passes from one call to the next.
 */
#include "core/logging/SystemProbes.h"

#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace PN::System {

bool isWaylandSession()
{
    return qgetenv("XDG_SESSION_TYPE").toLower() == "wayland";
}

QString executableDirectory(const char* fallback)
{
    return executableDirectory(fallback, "/proc/self/exe");
}

QString executableDirectory(const char* fallback, const char* linkPath)
{
    char buffer[4096];
    // readlink adds no terminating NUL, so one of the 4096 bytes is held back for it. An error
    // (-1) or an empty result selects the fallback; with a null fallback the path stays empty.
    const ssize_t length = ::readlink(linkPath, buffer, 4095);
    QString path;
    if (length > 0) {
        buffer[length] = '\0';
        path = QString::fromUtf8(buffer, length);
    } else if (fallback) {
        path = QString::fromUtf8(fallback);
    }
    // The last component goes whether the path came from the link or the fallback:
    // "/opt/app/bin/tool" gives "/opt/app/bin". Text without a slash is returned whole.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.left(slash);
}

bool runCommand(const QString& command, QString& output)
{
    return runCommand(command, output, 5000);
}

bool runCommand(const QString& command, QString& output, int timeoutMs)
{
    QProcess process;
    process.startCommand(command, QIODevice::ReadWrite);
    // Cleared before the wait, so that a timeout or a failed start leaves no text of an earlier
    // command. The exit code plays no part in the result.
    output.clear();
    const bool finished = process.waitForFinished(timeoutMs);
    if (finished) output = QString::fromUtf8(process.readAllStandardOutput());
    // Kills a command that is still running after the timeout.
    process.close();
    return finished;
}

void memoryInfo(quint64& total, quint64& free)
{
    total = 0;
    free = 0;
    QString output;
    if (!runCommand(QStringLiteral("cat /proc/meminfo"), output)) return;
    // The kernel gives the figures in kB: "MemTotal: 2048 kB" captures 2048 and yields 2097152
    // bytes. A line that is not found leaves its own total at zero.
    static const QRegularExpression totalPattern(QStringLiteral("MemTotal[^\\d]*(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression freePattern(QStringLiteral("MemFree[^\\d]*(\\d+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (const auto match = totalPattern.match(output); match.hasMatch())
        total = match.captured(1).toULongLong(nullptr, 10) * 1024;
    if (const auto match = freePattern.match(output); match.hasMatch())
        free = match.captured(1).toULongLong(nullptr, 10) * 1024;
}

QList<QVariant> defaultBrowserInfo()
{
    QList<QVariant> parts;
    const QString browser = qEnvironmentVariable("BROWSER");
    parts.append(QStringLiteral("$BROWSER: %1").arg(browser.isEmpty() ? QStringLiteral("<empty>") : browser));

    const QString alternatives = QStringLiteral("update-alternatives --display x-www-browser");
    QString output;
    QString result = QStringLiteral("<failed>");
    if (runCommand(alternatives, output)) {
        static const QRegularExpression pointsTo(QStringLiteral("points to ([^\\n]+)\\n"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const auto match = pointsTo.match(output);
        // "<failed>" means the command did not finish, "<not found>" that its output had no
        // "points to" line.
        result = match.hasMatch() ? match.captured(1) : QStringLiteral("<not found>");
    }
    parts.append(QStringLiteral("%1: %2").arg(alternatives, result));

    const QString xdgSettings = QStringLiteral("xdg-settings get default-web-browser");
    if (runCommand(xdgSettings, output))
        parts.append(QStringLiteral("%1: %2").arg(xdgSettings, output.simplified()));
    else
        parts.append(QStringLiteral("%1: <failed>").arg(xdgSettings));
    return parts;
}

}  // namespace PN::System
