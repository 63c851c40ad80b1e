#pragma once
// The activity popup built from the program's real services, the tracking
// manager included, for a user signed in against the fake server.
#include "core/projects/CAbstractDescriptionStorage.h"
#include "support/AppFixture.h"
#include "support/RecordingUsageTracker.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/windows/activity_window/CActivityWindow.h"

#include <QLabel>
#include <memory>

namespace PN::Test {

struct ActivityWindowFixture
{
    explicit ActivityWindowFixture(CActivityWindow::MonitorGeometries monitors = {})
    {
        projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        app.signIn();
        storage = app.manager->descriptionStorage();
        tracking = app.manager->trackingManager();
        usage = std::make_shared<RecordingUsageTracker>();
        window = std::make_unique<CActivityWindow>(
            CActivityWindow::Deps(app.manager->user(), app.manager->settingList(), tracking, usage,
                                  app.manager->availabilityChecker(), storage, app.manager->projectList()),
            std::move(monitors));
        window->init();
    }

    // What the window manager does with a show request: false when refused.
    bool show(int reason)
    {
        const QVariant param(reason);
        window->setShowParam(param);
        if (!window->canShow(param))
            return false;
        window->showNormal();
        window->show();
        if (window->shouldActivate(param)) {
            window->activateWindow();
            window->raise();
        }
        return true;
    }

    // The description the program keeps for an activity.
    QString descriptionOf(PN::Api::ActivityId activity)
    {
        return app.manager->activityManager()->activityDescription(activity);
    }
    CSetting* setting(PN::Core::Settings::Id id) { return app.manager->settingList()->setting(id); }
    QString label(const char* name) { return window->findChild<QLabel*>(QLatin1StringView(name))->text(); }

    AppFixture app;
    int projectId = 0;
    std::shared_ptr<CAbstractDescriptionStorage> storage;
    std::shared_ptr<CAbstractTrackingManager> tracking;
    std::shared_ptr<RecordingUsageTracker> usage;
    std::unique_ptr<CActivityWindow> window;
};

} // namespace PN::Test
