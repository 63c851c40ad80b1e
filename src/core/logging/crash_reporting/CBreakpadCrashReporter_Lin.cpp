#include "core/logging/crash_reporting/CBreakpadCrashReporter_Lin.h"

#include "core/common/Locations.h"
#include "core/common/Version.h"
#include "core/logging/Log.h"
#include "core/logging/crash_reporting/CrashReportFile.h"
#include "core/logging/crash_reporting/MinidumpDirectory.h"

#include <client/linux/handler/exception_handler.h>
#include <client/linux/handler/minidump_descriptor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <climits>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace Data = PN::CrashReporting;

const QString kUploaderName = QStringLiteral("pendulo-crash-uploader");

// write(2) only: the callback runs inside signal handling.
void writeText(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= std::size_t(written);
    }
}

// Starts the uploader for one report and does not wait for it. Only system
// calls: the heap of the crashed process may be corrupt and its locks held.
bool startUploader(const char* reportPath)
{
    const char* uploader = Data::uploaderPath();
    if (uploader[0] == '\0' || ::access(uploader, X_OK) != 0)
        return false;
    char* const arguments[] = {const_cast<char*>(uploader), const_cast<char*>("--report"),
                               const_cast<char*>(reportPath), nullptr};
    const pid_t child = ::vfork();
    if (child == 0) {
        // Its own session, so that it outlives the crashed process and its
        // terminal; no descriptor of ours (locks, sockets) goes with it.
        ::setsid();
        if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
            for (int fd = 3; fd < 1024; ++fd)
                ::close(fd);
        }
        ::execve(uploader, arguments, environ);
        ::_exit(127);
    }
    return child > 0;
}

// Called by the exception handler on the crashing thread after it tried to
// write the minidump. It writes the report's description and hands the upload
// to a process of its own, so that the crashed process ends at once whatever
// state its heap is in and however long the endpoint takes.
bool onMinidumpWritten(const google_breakpad::MinidumpDescriptor& descriptor, void*, bool succeeded)
{
    const char* minidumpPath = descriptor.path();
    if (::access(minidumpPath, F_OK) != 0) {
        writeText(STDERR_FILENO, "Breakpad crash catcher: Minidump file cannot be found:");
        writeText(STDERR_FILENO, minidumpPath);
        return false;
    }

    static char reportPath[PATH_MAX];
    if (!Data::writeCrashReportFile(minidumpPath, reportPath, sizeof reportPath)) {
        writeText(STDERR_FILENO, "Breakpad crash catcher: failed to write the crash report request");
        return false;
    }

    writeText(STDOUT_FILENO, "Sending the crash report request to ");
    writeText(STDOUT_FILENO, Data::uploadUrlForConsole());
    writeText(STDOUT_FILENO, "\n");

    if (!succeeded) {
        ::unlink(reportPath);
        return false;
    }
    if (!startUploader(reportPath)) {
        writeText(STDERR_FILENO, "Breakpad crash catcher: cannot start the crash report uploader; "
                                 "the report is sent at the next start\n");
        return false;
    }
    return true;
}

} // namespace

CBreakpadCrashReporter_Lin::CBreakpadCrashReporter_Lin(const QString& minidumpDirectory, QObject* parent)
    : CAbstractCrashReporter(parent), m_minidumpDirectory(minidumpDirectory)
{
}

CBreakpadCrashReporter_Lin::~CBreakpadCrashReporter_Lin() = default;

QString CBreakpadCrashReporter_Lin::minidumpDirectory() const
{
    return m_minidumpDirectory;
}

void CBreakpadCrashReporter_Lin::init(const QString& uploadUrl)
{
    Data::setUploadUrl(uploadUrl);
    Data::setApplicationVersion(Util::applicationVersion());
    if (QString::fromUtf8(Data::uploaderPath()).isEmpty())
        Data::setUploaderPath(QDir(QCoreApplication::applicationDirPath()).filePath(kUploaderName));

    if (m_minidumpDirectory.isEmpty())
        m_minidumpDirectory = Util::defaultMinidumpDirectory();
    m_minidumpDirectory = PN::CrashReporting::preparePrivateDirectory(m_minidumpDirectory);
    Data::setMinidumpDirectory(m_minidumpDirectory);

    m_handler.reset();
    if (m_minidumpDirectory.isEmpty()) {
        logError("Crash reporting is off: no private directory for minidumps");
        return;
    }
    const google_breakpad::MinidumpDescriptor descriptor(m_minidumpDirectory.toStdString());
    m_handler = std::make_unique<google_breakpad::ExceptionHandler>(
        descriptor, nullptr, onMinidumpWritten, nullptr, true, -1);
}

QString CBreakpadCrashReporter_Lin::uploadUrl() const
{
    return QString::fromUtf8(Data::uploadUrl());
}

void CBreakpadCrashReporter_Lin::setInstallationId(const QString&)
{
    // Read at the moment of a crash (Util::installationId()).
}

void CBreakpadCrashReporter_Lin::onUserInfoChanged(const PN::Api::SUserInfo& userInfo)
{
    Data::setUser(userInfo.id, userInfo.email);
}

void CBreakpadCrashReporter_Lin::setLogFilePath(const QString& path)
{
    Data::setLogFilePath(path);
}

void CBreakpadCrashReporter_Lin::setUploaderPath(const QString& path)
{
    Data::setUploaderPath(path);
}

void CBreakpadCrashReporter_Lin::uploadPendingReports()
{
    if (m_minidumpDirectory.isEmpty())
        return;
    // Nothing left by earlier runs: no process to start (it would be one more
    // program to load while the first window is being built).
    if (QDir(m_minidumpDirectory).entryList(Data::pendingReportFileFilters(), QDir::Files).isEmpty())
        return;
    const QString uploader = QString::fromUtf8(Data::uploaderPath());
    if (!QFileInfo(uploader).isExecutable()) {
        logWarning(QStringLiteral("Crash reports left from earlier runs are not sent: %1 is missing").arg(uploader));
        return;
    }
    if (!QProcess::startDetached(uploader, {QStringLiteral("--pending"), m_minidumpDirectory}))
        logWarning(QStringLiteral("Cannot start %1 for the crash reports left from earlier runs").arg(uploader));
}
