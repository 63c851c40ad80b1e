#pragma once
// What is being sent to the server right now, in total and per project, so
// that the windows can show an uploading indicator.
#include "core/api/SProject.h"

#include <QObject>

class CAbstractUploadMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractUploadMonitor() override = default;

    virtual bool isGlobalUploadActive() const = 0;
    virtual bool isUploadActive(PN::Api::ProjectId projectId) const = 0;
    virtual void setUploadActive(PN::Api::ProjectId projectId, bool active) = 0;
    // Images that are not on the server yet while none of them is being sent:
    // queued, failed, or uploaded but not announced. Reported by the snapshot
    // manager; tracked data counts as synced only when there are none.
    virtual void setPendingUploadCount(int count) = 0;
    virtual bool hasPendingUploads() const = 0;

public slots:
    virtual void addUpload(PN::Api::ProjectId projectId) = 0;
    virtual void removeUpload(PN::Api::ProjectId projectId) = 0;

signals:
    void globalUploadStarted();
    void globalUploadStopped();
    void uploadStatusChanged(PN::Api::ProjectId projectId, bool active);
    void pendingUploadsChanged(bool pending);
};
