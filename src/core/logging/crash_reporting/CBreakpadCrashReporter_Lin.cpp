#include "core/logging/crash_reporting/CBreakpadCrashReporter_Lin.h"

#include "build_config.h"
#include "core/common/Locations.h"
#include "core/common/Version.h"
#include "core/logging/Log.h"
#include "core/logging/crash_reporting/MinidumpDirectory.h"

#include <client/linux/handler/exception_handler.h>
#include <client/linux/handler/minidump_descriptor.h>
#include <common/linux/libcurl_wrapper.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace Data = PN::CrashReporting;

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

bool isReadableFile(const char* path)
{
    return path[0] != '\0' && ::access(path, R_OK) == 0;
}

std::map<std::string, std::string> reportFields()
{
    return {
        {"prod", "Pendulo"},
        {"user_id", std::to_string(Data::userId())},
        {"email", Data::userEmail()},
        {"ver", Data::applicationVersion()},
        {"os_type", "debian"},
        {"build_host_user", PN_BUILD_HOST_USER},
        {"comments", ""},
        {"app_inst_id", Data::installationId()},
    };
}

// Called by the exception handler on the crashing thread after it tried to
// write the minidump. Reads only the prepared crash data and takes no lock.
bool onMinidumpWritten(const google_breakpad::MinidumpDescriptor& descriptor, void*, bool succeeded)
{
    google_breakpad::LibcurlWrapper http;
    if (!http.Init()) {
        writeText(STDERR_FILENO, "Breakpad crash catcher: Failed to initialize CURL wrapper");
        return false;
    }

    const char* minidumpPath = descriptor.path();
    if (::access(minidumpPath, F_OK) != 0) {
        writeText(STDERR_FILENO, "Breakpad crash catcher: Minidump file cannot be found:");
        writeText(STDERR_FILENO, minidumpPath);
        return false;
    }

    const std::map<std::string, std::string> fields = reportFields();

    if (!http.AddFile(minidumpPath, "upload_file_minidump")) {
        writeText(STDERR_FILENO,
                  "Breakpad crash catcher: failed to attach the minidump file to the crash report request");
        return false;
    }

    // The archive goes to the minidump directory, which only this user can
    // enter; a missing file would make the whole transfer fail, so check it.
    bool logAttached = false;
    if (const Data::LogArchiveFunction makeLogArchive = Data::logArchiveFunction()) {
        char logArchivePath[PATH_MAX] = {};
        if (makeLogArchive(Data::minidumpDirectory(), logArchivePath, sizeof logArchivePath)
            && isReadableFile(logArchivePath))
            logAttached = http.AddFile(logArchivePath, "log");
    }
    if (!logAttached)
        writeText(STDERR_FILENO, "Breakpad crash catcher: could not attach a log file to the crash report request");

    writeText(STDOUT_FILENO, "Sending the crash report request to ");
    writeText(STDOUT_FILENO, Data::uploadUrl());

    if (!succeeded)
        return false;
    return http.SendRequest(Data::uploadUrl(), fields, nullptr, nullptr, nullptr);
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

void CBreakpadCrashReporter_Lin::setLogArchiveFunction(PN::CrashReporting::LogArchiveFunction function)
{
    Data::setLogArchiveFunction(function);
}
