/*
 * Keeps one running count per project and one overall, and signals when a count leaves 0 or
 * returns to it. Requests arrive through the communicator's signals and other uploads through
 * setUploadActive(), and both end in addUpload() and removeUpload() on the same counters. The
 * pending count is separate and set outright.
 */
#include "core/projects/CUploadMonitor.h"

#include "core/server/CAbstractApiRequest.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"

#include <algorithm>

CUploadMonitor::CUploadMonitor(const Deps& deps) : m_deps(deps)
{
    const auto communicator = m_deps.get<CAbstractApiServerCommunicator>();
    connect(communicator.get(), &CAbstractApiServerCommunicator::uploadStarted, this,
            &CUploadMonitor::onUploadStarted);
    connect(communicator.get(), &CAbstractApiServerCommunicator::uploadFinished, this,
            &CUploadMonitor::onUploadFinished);
    connect(m_deps.get<CUser>().get(), &CUser::aboutToSignIn, this, &CUploadMonitor::reset);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, [this](bool available) {
                if (!available)
                    reset();
            });
}

bool CUploadMonitor::isGlobalUploadActive() const { return m_globalCount > 0; }

bool CUploadMonitor::isUploadActive(PN::Api::ProjectId projectId) const
{
    return m_projectCounts.value(projectId, 0) != 0;
}

void CUploadMonitor::setUploadActive(PN::Api::ProjectId projectId, bool active)
{
    if (active)
        addUpload(projectId);
    else
        removeUpload(projectId);
}

// Negative counts are taken as 0. Going from 0 to 3 emits true, 3 to 5 emits nothing, and 5 to 0
// emits false.
void CUploadMonitor::setPendingUploadCount(int count)
{
    const bool was = hasPendingUploads();
    m_pendingCount = std::max(count, 0);
    if (hasPendingUploads() != was)
        emit pendingUploadsChanged(!was);
}

bool CUploadMonitor::hasPendingUploads() const { return m_pendingCount > 0; }

// Project id 0 counts only towards the overall total. A second upload for project 7 takes its
// count from 1 to 2 without a signal.
void CUploadMonitor::addUpload(PN::Api::ProjectId projectId)
{
    if (projectId != 0) {
        int& count = m_projectCounts[projectId];
        if (count++ == 0)
            emit uploadStatusChanged(projectId, true);
    }
    if (m_globalCount++ == 0)
        emit globalUploadStarted();
}

// A removal with no counted start, such as a reply arriving after reset(), takes a count from 0 to
// -1; it is put back to 0 without a signal.
void CUploadMonitor::removeUpload(PN::Api::ProjectId projectId)
{
    if (projectId != 0) {
        int& count = m_projectCounts[projectId];
        if (--count == 0)
            emit uploadStatusChanged(projectId, false);
        if (count < 0)
            count = 0;
    }
    if (--m_globalCount == 0)
        emit globalUploadStopped();
    if (m_globalCount < 0)
        m_globalCount = 0;
}

void CUploadMonitor::onUploadStarted(const CAbstractApiRequest* request)
{
    if (request->type() != PN::Server::Request::Ping)
        addUpload(request->projectId());
}

void CUploadMonitor::onUploadFinished(const CAbstractApiRequest* request)
{
    if (request->type() != PN::Server::Request::Ping)
        removeUpload(request->projectId());
}

// The stop is emitted even if nothing was counted, so receivers must accept one without a start.
void CUploadMonitor::reset()
{
    m_projectCounts.clear();
    m_globalCount = 0;
    emit globalUploadStopped();
}
