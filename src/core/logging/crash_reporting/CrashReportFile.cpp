/*
 * Writes and reads the description file that carries a report from the crashed process to the
 * uploader. The writing side runs in the crash callback: it builds path and content in fixed
 * buffers through CFixedText, takes the values from the crash data getters and creates the file
 * with plain system calls. The reading side runs in a healthy process, so it may use Qt and the
 * heap. Both share the suffixes and the "name=value" line format, which have to change together.
 */
#include "core/logging/crash_reporting/CrashReportFile.h"

#include "build_config.h"
#include "core/logging/crash_reporting/CrashData.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace PN::CrashReporting {

namespace {

const char kMinidumpSuffix[] = ".dmp";
const char kReportSuffix[] = ".report";

// Signal-safe writes into a fixed buffer: no heap, no locale.
class CFixedText
{
public:
    CFixedText(char* buffer, std::size_t size) : m_buffer(buffer), m_size(size) { m_buffer[0] = '\0'; }

    void append(const char* text)
    {
        for (; *text != '\0'; ++text) {
            // Keeps the last byte for the NUL: a buffer of 4 takes "abc", and "abcd" is cut to
            // "abc" with the overflow flag set. The flag is not reset, so one check after the last
            // append is enough.
            if (m_length + 1 >= m_size) {
                m_overflow = true;
                return;
            }
            m_buffer[m_length++] = *text;
            m_buffer[m_length] = '\0';
        }
    }
    void append(int number)
    {
        char digits[16];
        int count = 0;
        // Negating as unsigned also works for the smallest int, whose positive value does not fit
        // an int.
        unsigned int magnitude = number < 0 ? 0u - unsigned(number) : unsigned(number);
        do {
            digits[count++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (number < 0)
            append("-");
        char one[2] = {0, 0};
        // The digits were collected from the lowest up, so they are written backwards: 405 is
        // stored as 5, 0, 4. Zero still gives one digit, because the loop above runs at least
        // once.
        while (count > 0) {
            one[0] = digits[--count];
            append(one);
        }
    }
    void field(const char* name, const char* value)
    {
        append(name);
        append("=");
        append(value);
        append("\n");
    }
    std::size_t length() const { return m_length; }
    bool overflow() const { return m_overflow; }

private:
    char* m_buffer;
    std::size_t m_size;
    std::size_t m_length = 0;
    bool m_overflow = false;
};

} // namespace

bool writeCrashReportFile(const char* minidumpPath, char* reportPath, std::size_t reportPathSize)
{
    if (!minidumpPath || !reportPath || reportPathSize == 0)
        return false;
    CFixedText path(reportPath, reportPathSize);
    path.append(minidumpPath);
    const std::size_t dumpLength = std::strlen(minidumpPath);
    const std::size_t suffixLength = sizeof kMinidumpSuffix - 1;
    // Requires a name longer than the suffix itself, which also keeps the pointer arithmetic
    // inside the string.
    if (path.overflow() || dumpLength <= suffixLength
        || std::strcmp(minidumpPath + dumpLength - suffixLength, kMinidumpSuffix) != 0)
        return false;
    // Only the suffix is replaced, in the caller's buffer: "/d/ab.dmp" has length 9, is cut at
    // index 5 and becomes "/d/ab.report". The new suffix is longer, so the space is checked again.
    reportPath[dumpLength - suffixLength] = '\0';
    CFixedText finalPath(reportPath + dumpLength - suffixLength, reportPathSize - (dumpLength - suffixLength));
    finalPath.append(kReportSuffix);
    if (finalPath.overflow())
        return false;

    // Static: the crashing thread's stack may be a small alternate one.
    static char content[8192];
    CFixedText text(content, sizeof content);
    text.field("url", uploadUrl());
    text.field("log", logFilePath());
    text.field("prod", "Pendulo");
    text.append("user_id=");
    text.append(userId());
    text.append("\n");
    text.field("email", userEmail());
    text.field("ver", applicationVersion());
    text.field("os_type", "debian");
    text.field("build_host_user", PN_BUILD_HOST_USER);
    text.field("comments", "");
    text.field("app_inst_id", installationId());
    // Content that does not fit is given up before any file exists, so a truncated description is
    // not left behind.
    if (text.overflow())
        return false;

    // O_EXCL refuses a name that already exists and O_NOFOLLOW a symbolic link; mode 0600 keeps
    // the user's data from other accounts.
    const int fd = ::open(reportPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char* data = content;
    std::size_t left = text.length();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        // A short write continues with the rest; an error removes the partial file, so that no
        // later start takes it for a whole report.
        if (written <= 0) {
            ::close(fd);
            ::unlink(reportPath);
            return false;
        }
        data += written;
        left -= std::size_t(written);
    }
    ::close(fd);
    return true;
}

SCrashReportFile readCrashReportFile(const QString& reportPath)
{
    SCrashReportFile report;
    report.reportPath = reportPath;
    const QString base = reportPath.endsWith(QLatin1String(kReportSuffix))
        ? reportPath.chopped(int(sizeof kReportSuffix - 1))
        : reportPath;
    // The sibling paths are set before the file is opened, so a caller can remove them even when
    // the description cannot be read.
    report.minidumpPath = base + QLatin1String(kMinidumpSuffix);
    report.logArchivePath = base + QStringLiteral(".log.gz");

    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return report;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // Splits at the first "=", so a value may contain more of them: "url=x?a=b" gives "x?a=b".
        // The empty piece after the final line break has no "=" and is skipped; an empty value, as
        // in "comments=", is kept.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (name == "url")
            report.uploadUrl = QString::fromUtf8(value);
        else if (name == "log")
            report.logFilePath = QString::fromUtf8(value);
        else
            report.fields.append({name, value});
    }
    std::sort(report.fields.begin(), report.fields.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // The URL and the log path do not count: a file with nothing but those two is not ok.
    report.ok = !report.fields.isEmpty();
    return report;
}

} // namespace PN::CrashReporting
