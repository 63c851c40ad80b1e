#pragma once
// The project list page on the program's real services (signed in against the
// fake API server), in a top-level window as wide as the main window's page
// area, with a recording usage tracker and a tracking manager of the tests.
#include "TestTrackingManager.h"

#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "support/AppFixture.h"
#include "support/RecordingUsageTracker.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "ui/windows/helpers/formatters/CStandardTimeDurationStringifier.h"
#include "ui/windows/main_window/project_list/CProjectListPage.h"
#include "ui/windows/main_window/project_list/CProjectListView.h"

#include <QFontDatabase>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace PN::Test {

class ProjectListFixture
{
public:
    static constexpr int pageWidth = 360;

    ProjectListFixture()
    {
        for (const char* font : {":/fonts/Roboto-Regular.ttf", ":/fonts/Roboto-Light.ttf"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    }

    ~ProjectListFixture()
    {
        delete window;
        app.quit();
    }

    // Signs in and waits for the first project list; then builds the page.
    void start(int projectsExpected = -1)
    {
        app.start();
        app.signIn();
        auto projects = app.manager->projectList();
        projects->update();
        QTRY_VERIFY_WITH_TIMEOUT(projects->isProjectListReceived() && !projects->isGetProjectListInProgress(), 20000);
        if (projectsExpected >= 0)
            QTRY_COMPARE_WITH_TIMEOUT(projects->count(), projectsExpected, 20000);
    }

    CProjectListPage::Deps deps()
    {
        auto* manager = app.manager.get();
        return CProjectListPage::Deps(manager->projectList(), manager->workLog(), tracking, manager->user(),
                                      manager->availabilityChecker(), manager->uploadMonitor(), durations,
                                      manager->activityManager(), usage, manager->settingList(),
                                      manager->serverCommunicator());
    }

    // The page in a window of the main window's page size.
    CProjectListPage* showPage()
    {
        window = new QWidget;
        window->resize(pageWidth, 480);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new CProjectListPage(window, deps());
        layout->addWidget(page);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 10000))
            QTest::qFail("the page's window was not activated", __FILE__, __LINE__);
        return page;
    }

    CProjectListView* view() const { return page->view(); }
    std::shared_ptr<CAbstractProjectList> projects() const { return app.manager->projectList(); }

    // The server is gone: pings fail and the checker says so at once.
    void goOffline()
    {
        app.server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::respond(503));
        app.manager->availabilityChecker()->setAvailable(false);
        QTRY_VERIFY_WITH_TIMEOUT(projects()->project(-1).id == -1, 10000);
    }

    int rowOf(PN::Api::ProjectId id) const
    {
        const auto ordered = view()->orderedProjects();
        for (int i = 0; i < ordered.size(); ++i)
            if (ordered.at(i).id == id)
                return i;
        return -1;
    }

    // The middle of a project's row, in view coordinates.
    QPoint rowCentre(PN::Api::ProjectId id, int x = 120) const
    {
        return QPoint(x, 1 + CProjectListView::rowPitch * rowOf(id) + CProjectListView::rowHeight / 2);
    }

    AppFixture app;
    std::shared_ptr<TestTrackingManager> tracking = std::make_shared<TestTrackingManager>();
    std::shared_ptr<RecordingUsageTracker> usage = std::make_shared<RecordingUsageTracker>();
    std::shared_ptr<CStandardTimeDurationStringifier> durations = std::make_shared<CStandardTimeDurationStringifier>();
    QWidget* window = nullptr;
    CProjectListPage* page = nullptr;
};

} // namespace PN::Test
