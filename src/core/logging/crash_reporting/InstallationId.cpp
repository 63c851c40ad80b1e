/*
 * Keeps the id twice: as a QString under a mutex for ordinary callers, and as a prepared string in
 * the crash data, because a signal handler must not wait for a lock.
 */
#include "core/logging/crash_reporting/InstallationId.h"

#include "core/logging/crash_reporting/CrashData.h"

#include <QMutex>
#include <QMutexLocker>

namespace Util {

namespace {
QMutex g_mutex;
QString g_installationId;
} // namespace

QString installationId()
{
    const QMutexLocker lock(&g_mutex);
    return g_installationId;
}

void setInstallationId(const QString& id)
{
    {
        const QMutexLocker lock(&g_mutex);
        g_installationId = id;
    }
    PN::CrashReporting::setInstallationId(id);
}

} // namespace Util
