#pragma once
// Keeps what it takes to end the running activity when the process ends
// without its event loop (the X display went away and a library ends the
// process from inside its event handling): the activity's start and its
// table, prepared while it runs; the time it has tracked comes from the
// anchors the activity manager keeps. storeEnd then writes one end time through the database worker's own
// thread, the only one that may use the connection, and waits a bounded time.
#include "core/api/SActivity.h"
#include "core/database/CAbstractDatabaseManager.h"
#include "tracking/activity/CTrackedTimeAnchors.h"

#include <di++/di++>

#include <QObject>
#include <QString>

#include <chrono>
#include <mutex>

class CRunningActivityEndWriter : public QObject
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractDatabaseManager, CTrackedTimeAnchors>;

    static constexpr std::chrono::milliseconds kDefaultWaitLimit{3000};

    explicit CRunningActivityEndWriter(Deps deps, std::chrono::milliseconds waitLimit = kDefaultWaitLimit);

    // Ends the running activity now (its start plus the time it has tracked)
    // and stores it as inactive with a new change stamp, so
    // that the next start syncs it once. Only the first call of the process
    // acts; a concurrent call waits for it. Any thread. True when the row was
    // written.
    bool storeEnd(const char* occasion);

public slots:
    // The latest created active activity is the running one; it is kept in
    // the table of its owner, who need not be signed in (a session the
    // server ended leaves tracking going on).
    void onActivityCreated(PN::Api::ActivityId id, const PN::Api::SActivity& activity, const QString& ownerEmail);
    void onActivityUpdated(PN::Api::ActivityId id, const PN::Api::SActivity& activity);
    void onActivityRemoved(PN::Api::ActivityId id);

private:
    struct SRunning
    {
        PN::Api::ActivityId id = 0;
        qint64 startMs = 0;
        QString table;
    };

    void forget(PN::Api::ActivityId id);
    bool write(const SRunning& running, qint64 endMs, const char* occasion);

    Deps m_deps;
    const std::chrono::milliseconds m_waitLimit;
    std::mutex m_runningMutex;
    SRunning m_running;
    std::mutex m_storeMutex;
    bool m_storeCalled = false;
};
