#pragma once
// The activity manager and dispatcher as the project list sees them.
#include "core/projects/CAbstractProjectActivities.h"

#include <di++/di++>

class CAbstractActivityDispatcher;
class CAbstractActivityManager;

class CProjectActivities : public CAbstractProjectActivities
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractActivityManager, CAbstractActivityDispatcher>;

    explicit CProjectActivities(const Deps& deps);

    bool hasOfflineActivities() const override;
    void releaseHeldProjects() override;

private:
    Deps m_deps;
};
