#include "tracking/activity/CRunningActivityEndWriter.h"

#include "core/logging/Log.h"
#include "tracking/activity/CActivityStorageDb.h"

#include <QDateTime>
#include <QThread>

#include <future>
#include <memory>
#include <utility>

using PN::Api::ActivityId;
using PN::Api::SActivity;

namespace {

const QString IdColumn = QStringLiteral("id");
// Only a row that still runs: a finish written meanwhile stays as it is.
const QString StillActive = QStringLiteral("active = 1");

const QStringList& endColumns()
{
    static const QStringList names{QStringLiteral("endTime"), QStringLiteral("active"), QStringLiteral("lastChanged")};
    return names;
}

struct SOutcome
{
    QString fatal;
    bool stored = false;
};

QString timeText(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(Qt::ISODateWithMs);
}

} // namespace

CRunningActivityEndWriter::CRunningActivityEndWriter(Deps deps, std::chrono::milliseconds waitLimit)
    : m_deps(deps)
    , m_waitLimit(waitLimit)
{
    // Built now rather than in the process's last moments.
    (void)endColumns();
}

void CRunningActivityEndWriter::onActivityCreated(ActivityId id, const SActivity& activity, const QString& ownerEmail)
{
    if (!activity.active || !activity.startTime.isValid())
        return;
    if (ownerEmail.isEmpty()) {
        logWarning(QStringLiteral("Running activity %1 has no owner: its end cannot be stored at an abrupt exit").arg(id));
        return;
    }
    SRunning running;
    running.id = id;
    running.startMs = activity.startTime.toMSecsSinceEpoch();
    running.table = ownerEmail + QStringLiteral("_activity");
    std::lock_guard lock(m_runningMutex);
    m_running = std::move(running);
}

void CRunningActivityEndWriter::onActivityUpdated(ActivityId id, const SActivity& activity)
{
    if (!activity.active)
        forget(id);
}

void CRunningActivityEndWriter::onActivityRemoved(ActivityId id)
{
    forget(id);
}

void CRunningActivityEndWriter::forget(ActivityId id)
{
    std::lock_guard lock(m_runningMutex);
    if (m_running.id == id)
        m_running = SRunning();
}

bool CRunningActivityEndWriter::storeEnd(const char* occasion)
{
    // A second caller (the exit handler while the Xlib handler writes, say)
    // returns only once the first is done, so the process cannot end under it.
    std::lock_guard store(m_storeMutex);
    if (std::exchange(m_storeCalled, true))
        return false;
    SRunning running;
    {
        std::lock_guard lock(m_runningMutex);
        running = m_running;
    }
    if (running.id == 0)
        return false;
    const std::optional<qint64> tracked = m_deps.get<CTrackedTimeAnchors>()->trackedMsecs(running.id);
    if (!tracked) {
        logWarning(QStringLiteral("Running activity %1 not ended (%2): it has no time tracked in this process")
                       .arg(running.id)
                       .arg(QString::fromUtf8(occasion)));
        return false;
    }
    return write(running, running.startMs + *tracked, occasion);
}

bool CRunningActivityEndWriter::write(const SRunning& running, qint64 endMs, const char* occasion)
{
    CAbstractDatabaseWorker* const worker = m_deps.get<CAbstractDatabaseManager>()->worker();
    QThread* const thread = worker ? worker->thread() : nullptr;
    const QString what = QStringLiteral("Running activity %1 ended at %2 (%3)")
                             .arg(running.id)
                             .arg(timeText(endMs), QString::fromUtf8(occasion));
    const bool onWorkerThread = thread == QThread::currentThread();
    if (!thread || (!onWorkerThread && !thread->isRunning())) {
        logError(what + QStringLiteral(": not stored, the database thread does not run"));
        return false;
    }
    const QVariantList values{endMs, 0, CActivityStorageDb::changeStamp(endMs)};
    auto promise = std::make_shared<std::promise<SOutcome>>();
    std::future<SOutcome> outcome = promise->get_future();
    auto job = [worker, promise, running, values] {
        SOutcome result;
        result.fatal = worker->collectFatal([&] {
            worker->update(running.table, IdColumn, running.id, endColumns(), values, StillActive);
            QVariantList stored;
            result.stored = worker->get(running.table, IdColumn, running.id, endColumns(), stored)
                            && stored.value(0).toLongLong() == values[0].toLongLong()
                            && stored.value(1).toInt() == 0;
        });
        promise->set_value(result);
    };
    if (onWorkerThread)
        job();
    else
        QMetaObject::invokeMethod(worker, std::move(job), Qt::QueuedConnection);

    if (outcome.wait_for(m_waitLimit) != std::future_status::ready) {
        logError(what + QStringLiteral(": not stored, the database thread did not write it within %1 ms")
                            .arg(m_waitLimit.count()));
        return false;
    }
    SOutcome result;
    try {
        result = outcome.get();
    } catch (const std::future_error&) {
        result.fatal = QStringLiteral("the database thread dropped the write");
    }
    if (!result.fatal.isEmpty() || !result.stored) {
        const QString reason =
            result.fatal.isEmpty() ? QStringLiteral("the row was not changed (already ended, removed, writes refused)")
                                   : result.fatal.trimmed();
        logError(what + QStringLiteral(": not stored, ") + reason);
        return false;
    }
    logInfo(what + QStringLiteral(": stored"));
    return true;
}
