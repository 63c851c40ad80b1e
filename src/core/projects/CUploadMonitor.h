#pragma once
// Counts every REST request from the moment it goes out until its reply
// finishes (pings excluded) and every image upload the snapshot manager
// reports. The counts start over when a sign-in is about to complete and when
// the server becomes unreachable.
#include "core/projects/CAbstractUploadMonitor.h"

#include <QHash>
#include <di++/di++>

class CAbstractApiRequest;
class CAbstractApiServerAvailabilityChecker;
class CAbstractApiServerCommunicator;
class CUser;

class CUploadMonitor : public CAbstractUploadMonitor
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractApiServerCommunicator, CAbstractApiServerAvailabilityChecker, CUser>;

    explicit CUploadMonitor(const Deps& deps);

    bool isGlobalUploadActive() const override;
    bool isUploadActive(PN::Api::ProjectId projectId) const override;
    void setUploadActive(PN::Api::ProjectId projectId, bool active) override;
    void setPendingUploadCount(int count) override;
    bool hasPendingUploads() const override;

public slots:
    void addUpload(PN::Api::ProjectId projectId) override;
    void removeUpload(PN::Api::ProjectId projectId) override;

private slots:
    void onUploadStarted(const CAbstractApiRequest* request);
    void onUploadFinished(const CAbstractApiRequest* request);

private:
    void reset();

    Deps m_deps;
    int m_globalCount = 0;
    QHash<PN::Api::ProjectId, int> m_projectCounts;
    int m_pendingCount = 0;   // kept by the snapshot manager alone: no reset clears it
};
