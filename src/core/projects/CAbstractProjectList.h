#pragma once
// The projects the signed-in user may track, in the server's order, with the
// local "Offline Project" (-1) at the head while the server cannot be reached
// or offline activities exist.
#include "core/api/RemovedProject.h"
#include "core/api/SProject.h"
#include "core/api/STrackingRequirements.h"

#include <QObject>
#include <QString>

class CAbstractProjectList : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractProjectList() override = default;

    virtual PN::Api::ProjectList items() const = 0;
    virtual PN::Api::SProject project(PN::Api::ProjectId id) const = 0;
    virtual int count() const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool contains(PN::Api::ProjectId id) const = 0;
    virtual bool containsName(const QString& name) const = 0;
    virtual bool isEditProjectInProgress() const = 0;
    virtual bool isGetProjectListInProgress() const = 0;
    // Both return the create request's id, 0 when nothing was sent (server
    // unreachable); createProjectRequestFinished reports that request's end.
    virtual unsigned int createProject(const PN::Api::SProject& project) = 0;
    virtual unsigned int createProject(const QString& name) = 0;
    virtual void deleteProject(PN::Api::ProjectId id) = 0;
    virtual void editProject(PN::Api::ProjectId id, const QString& name) = 0;
    virtual bool isProjectListReceived() const = 0;

public slots:
    // Asks the server for the list when a user is signed in; false otherwise.
    virtual bool update() = 0;

signals:
    void itemsChanged(const PN::Api::ProjectList& items);
    void countChanged(int count);
    void projectsRemoved(const PN::Api::RemovedProjectList& removedProjects);
    void projectCreated(PN::Api::ProjectId id, const QString& projectName);
    void projectEdited(PN::Api::ProjectId id, const QString& projectName);
    void createProjectFailed(const QString& projectName, bool create = true);
    // The end of one create request, after projectCreated or createProjectFailed:
    // the project it made, 0 when it failed. Names need not be unique, the id is.
    void createProjectRequestFinished(unsigned int requestId, PN::Api::ProjectId projectId,
                                      const QString& projectName);
    void editProjectInProgressChanged(bool inProgress);
    void getProjectListInProgressChanged(bool inProgress);
    void projectListReceived();
    void trackingRequirementsChanged(PN::Api::ProjectId projectId,
                                     const PN::Api::STrackingRequirements& requirements);
};
