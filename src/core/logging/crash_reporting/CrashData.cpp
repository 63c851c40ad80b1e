#include "core/logging/crash_reporting/CrashData.h"

#include <QByteArray>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace PN::CrashReporting {

namespace {

// Constant-initialised: valid before any constructor runs and after every
// destructor.
std::atomic<const char*> g_uploadUrl{""};
std::atomic<const char*> g_userEmail{""};
std::atomic<int> g_userId{0};
std::atomic<const char*> g_applicationVersion{""};
std::atomic<const char*> g_installationId{""};
std::atomic<const char*> g_minidumpDirectory{""};
std::atomic<LogArchiveFunction> g_logArchiveFunction{nullptr};

// Returns a NUL-terminated copy that lives to the end of the process.
const char* keep(const QString& text)
{
    static std::mutex mutex;
    // Never freed: a crash during exit may still read a value.
    static auto* kept = new std::vector<std::unique_ptr<char[]>>();

    const QByteArray bytes = text.toUtf8();
    auto copy = std::make_unique<char[]>(std::size_t(bytes.size()) + 1);
    std::memcpy(copy.get(), bytes.constData(), std::size_t(bytes.size()) + 1);
    const std::lock_guard lock(mutex);
    kept->push_back(std::move(copy));
    return kept->back().get();
}

} // namespace

void setUploadUrl(const QString& url) { g_uploadUrl.store(keep(url)); }
const char* uploadUrl() { return g_uploadUrl.load(); }

void setUser(int id, const QString& email)
{
    g_userEmail.store(keep(email));
    g_userId.store(id);
}
int userId() { return g_userId.load(); }
const char* userEmail() { return g_userEmail.load(); }

void setApplicationVersion(const QString& version) { g_applicationVersion.store(keep(version)); }
const char* applicationVersion() { return g_applicationVersion.load(); }

void setInstallationId(const QString& id) { g_installationId.store(keep(id)); }
const char* installationId() { return g_installationId.load(); }

void setMinidumpDirectory(const QString& directory) { g_minidumpDirectory.store(keep(directory)); }
const char* minidumpDirectory() { return g_minidumpDirectory.load(); }

void setLogArchiveFunction(LogArchiveFunction function) { g_logArchiveFunction.store(function); }
LogArchiveFunction logArchiveFunction() { return g_logArchiveFunction.load(); }

} // namespace PN::CrashReporting
