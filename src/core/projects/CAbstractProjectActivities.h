#pragma once
// What the project list needs of the user's activities, which live above it:
// whether offline work exists (the offline project stays at the head while it
// does), that offline work was merged into a project, and that a create found
// a project gone from the server.
#include "core/api/SProject.h"

#include <QObject>

class CAbstractProjectActivities : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractProjectActivities() override = default;

    virtual bool hasOfflineActivities() const = 0;
    // Creates held back for projects that seemed gone may go out again: the
    // project list has checked its list with the server.
    virtual void releaseHeldProjects() = 0;

signals:
    void offlineDataMerged(PN::Api::ProjectId projectId);
    // The user's stored activities were taken in after a sign-in.
    void activitiesLoaded();
    // Emitted on the database thread: receivers on other threads queue it.
    void projectDeleted(PN::Api::ProjectId projectId);
};
