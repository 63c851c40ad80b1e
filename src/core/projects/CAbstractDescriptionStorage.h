#pragma once
// The activity descriptions the signed-in user entered, per project, with how
// often and when each was last used.
#include "core/api/SProject.h"

#include <QString>
#include <vector>

class CAbstractDescriptionStorage
{
public:
    virtual ~CAbstractDescriptionStorage() = default;

    virtual QString lastDescription(PN::Api::ProjectId projectId) = 0;
    virtual std::vector<QString> descriptions(PN::Api::ProjectId projectId) = 0;
    virtual void removeDescription(PN::Api::ProjectId projectId, const QString& text) = 0;
    // Texts that contain text (any case), those that start with it first.
    virtual std::vector<QString> findDescriptions(PN::Api::ProjectId projectId, const QString& text) = 0;
    virtual void addDescription(PN::Api::ProjectId projectId, const QString& text) = 0;
    // Moves the descriptions entered without a project (-1) to projectId.
    virtual void moveUnassignedDescriptions(PN::Api::ProjectId projectId) = 0;
};
