/*
 * Publishes each value as an atomic pointer to an immutable copy. A setter does the costly work
 * beforehand (UTF-8 conversion, allocation, a lock in keep) and then swaps the pointer; a getter
 * is a single atomic load, which is what lets a signal handler call it. Each value is swapped by
 * itself, so a crash between two stores may see one new value beside one old.
 */
#include "core/logging/crash_reporting/CrashData.h"

#include <QByteArray>
#include <QUrl>
#include <QUrlQuery>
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
std::atomic<const char*> g_logFilePath{""};
std::atomic<const char*> g_uploaderPath{""};
std::atomic<const char*> g_uploadUrlForConsole{""};

// Returns a NUL-terminated copy that lives to the end of the process.
const char* keep(const QString& text)
{
    // Guards the list alone, since the text is converted and copied before the lock is taken.
    // Getters do not touch this mutex, so a crash while it is held cannot block them.
    static std::mutex mutex;
    // Never freed: a crash during exit may still read a value.
    static auto* kept = new std::vector<std::unique_ptr<char[]>>();

    const QByteArray bytes = text.toUtf8();
    auto copy = std::make_unique<char[]>(std::size_t(bytes.size()) + 1);
    // The extra byte copies the NUL that QByteArray keeps after its data; an empty text becomes a
    // one-byte string, not a null pointer.
    std::memcpy(copy.get(), bytes.constData(), std::size_t(bytes.size()) + 1);
    const std::lock_guard lock(mutex);
    kept->push_back(std::move(copy));
    // The vector may move its unique_ptrs as it grows, but the arrays they own stay where they
    // are, so pointers handed out earlier remain valid.
    return kept->back().get();
}

} // namespace

void setUploadUrl(const QString& url)
{
    g_uploadUrlForConsole.store(keep(maskedUploadUrl(url)));
    g_uploadUrl.store(keep(url));
}
const char* uploadUrl() { return g_uploadUrl.load(); }
const char* uploadUrlForConsole() { return g_uploadUrlForConsole.load(); }

void setUser(int id, const QString& email)
{
    // One line per field in the report description.
    QString oneLine = email;
    // A line break in the address would end the "email" line early and let the rest be read as
    // another field.
    oneLine.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    g_userEmail.store(keep(oneLine));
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

void setLogFilePath(const QString& path) { g_logFilePath.store(keep(path)); }
const char* logFilePath() { return g_logFilePath.load(); }

void setUploaderPath(const QString& path) { g_uploaderPath.store(keep(path)); }
const char* uploaderPath() { return g_uploaderPath.load(); }

QStringList pendingReportFileFilters()
{
    // These must match the suffixes that CrashReportFile.cpp gives a report's files; otherwise
    // leftovers are neither noticed at start nor removed when too old.
    return {QStringLiteral("*.dmp"), QStringLiteral("*.report"), QStringLiteral("*.log.gz")};
}

QString maskedUploadUrl(const QString& url)
{
    QUrl parsed(url);
    if (!parsed.isValid())
        return url;
    parsed.setUserInfo(QString());
    QUrlQuery query(parsed);
    if (query.hasQueryItem(QStringLiteral("sentry_key"))) {
        // The items are taken and put back in encoded form, so the other parameters keep their
        // escapes. "a=1&sentry_key=k&b=2" becomes "a=1&sentry_key=********&b=2"; a repeated key is
        // masked each time.
        QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
        for (auto& item : items)
            if (item.first == QLatin1String("sentry_key"))
                item.second = QStringLiteral("********");
        query.setQueryItems(items);
        parsed.setQuery(query);
    }
    return parsed.toString();
}

} // namespace PN::CrashReporting
