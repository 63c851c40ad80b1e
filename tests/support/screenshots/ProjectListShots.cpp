// The project list page on the program's services, signed in against a fake API
// server of its own, photographed in its states. The frame, status and scroll
// bar rules are those the main window's style sheet gives the page.
#include "ProjectListShots.h"

#include "support/ProjectListFixture.h"
#include "ui/windows/main_window/project_list/CCreateEditProjectWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <functional>

using namespace PN::Test;

namespace {

const char* const kHostSheet = R"(
QWidget { font-family: Roboto; }
#c_pageHost { background-color: white; }
#c_projectListPage { border-top: 1px solid #c9c9c9; background-color: white; }
#c_projectListFrame { border-image: url(:/images/main_window/project_list_frame_background.png) 4 4 4 4 stretch stretch;
                      border-radius: 3px; background-color: #ececec; }
#c_mainWindowStatusLabel { font-size: 10px; color: #b3babf; }
QScrollArea { border: none; }
QScrollBar:vertical { width: 6px; background: #ececec; border: none; margin: 0; }
QScrollBar:vertical[hovered="true"], QScrollBar:vertical[pressed="true"] { width: 10px; }
QScrollBar::handle:vertical { background: #c1c1c1; border-radius: 3px; min-height: 20px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
)";

struct Services
{
    ProjectListFixture fixture;
    int apollo = 0, gemini = 0, skylab = 0, voyager = 0, pioneer = 0;
};

// One set of services for every shot; the windows are the screenshot program's.
Services& services()
{
    static Services* s = [] {
        auto* created = new Services;
        auto& backend = *created->fixture.app.backend;
        const int userId = created->fixture.app.userId;
        created->apollo = backend.addProject(QStringLiteral("Apollo guidance computer"), userId);
        created->gemini = backend.addProject(QStringLiteral("Gemini"), userId);
        const int other = backend.addUser(QStringLiteral("neil@example.org"), QStringLiteral("x"), QStringLiteral("Neil"));
        created->skylab = backend.addProject(QStringLiteral("Skylab station maintenance and long-term planning"), other);
        backend.addMember(created->skylab, userId);
        created->voyager = backend.addProject(QStringLiteral("Voyager"), userId,
                                              QJsonObject{{QStringLiteral("screenshots"), true},
                                                          {QStringLiteral("screenshots_interval"), 10},
                                                          {QStringLiteral("manual_time_entry"), true}});
        created->pioneer = backend.addProject(QStringLiteral("Pioneer"), userId);
        created->fixture.start(5);
        created->fixture.app.manager->settingList()->setting(PN::Core::Settings::ProjectSorting)->setValue(2);
        return created;
    }();
    return *s;
}

ProjectListFixture& fixture() { return services().fixture; }

// A window of the main window's page size holding a new page.
QWidget* pageWindow()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("c_pageHost"));
    window->setAttribute(Qt::WA_StyledBackground);
    window->setWindowTitle(QStringLiteral("Pendulo"));
    window->setStyleSheet(QString::fromLatin1(kHostSheet));
    window->resize(ProjectListFixture::pageWidth, 420);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(12, 0, 12, 14);
    auto* page = new CProjectListPage(window, fixture().deps());
    page->setObjectName(QStringLiteral("c_projectListPage"));
    layout->addWidget(page);
    window->setProperty("pn_page", QVariant::fromValue(static_cast<QObject*>(page)));
    return window;
}

CProjectListPage* pageOf(QWidget* window)
{
    return static_cast<CProjectListPage*>(window->property("pn_page").value<QObject*>());
}

void showAndSettle(QWidget* window)
{
    window->show();
    (void)QTest::qWaitForWindowExposed(window, 10000);
    QTest::qWait(100);
}

QPoint rowPoint(CProjectListPage* page, PN::Api::ProjectId id, int x)
{
    const auto ordered = page->view()->orderedProjects();
    for (int i = 0; i < ordered.size(); ++i)
        if (ordered.at(i).id == id)
            return QPoint(x, 1 + 34 * i + 14);
    return QPoint(x, 0);
}

void hover(CProjectListPage* page, PN::Api::ProjectId id, int x = 120)
{
    QTest::mouseMove(page->view(), rowPoint(page, id, x));
    QTest::qWait(100);
}

void resetServices()
{
    auto& f = fixture();
    if (f.tracking->isTracking())
        f.tracking->requestStop();
    f.app.manager->uploadMonitor()->setUploadActive(services().pioneer, false);
}

// The page with the popups it opened (menu, tooltip), which are windows of
// their own: the screen area covering all of them, shown in a window.
QWidget* withPopups(const std::function<void(CProjectListPage*)>& prepare)
{
    resetServices();
    QWidget* window = pageWindow();
    showAndSettle(window);
    prepare(pageOf(window));
    QTest::qWait(400);
    QRect area = window->frameGeometry();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() && (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip))
            area |= top->geometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    delete window;
    auto* picture = new QLabel;
    picture->setPixmap(shot);
    picture->adjustSize();
    return picture;
}

// The modal box is photographed from inside its own event loop, then answered
// "No"; the window returned shows that picture.
QWidget* deleteBoxPicture()
{
    resetServices();
    QWidget* window = pageWindow();
    showAndSettle(window);
    CProjectListPage* page = pageOf(window);
    auto* picture = new QLabel;
    QTimer::singleShot(0, page, [page] { page->view()->confirmDeleteProject(services().gemini); });
    QTimer::singleShot(700, picture, [picture] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        picture->setPixmap(box->grab());
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("No, Keep it"))
                button->click();
    });
    QTest::qWait(1200);
    delete window;
    picture->adjustSize();
    return picture;
}

} // namespace

QList<SWindowShot> projectListShots()
{
    return {
        // Owner marks, another user's project, the requirements badge, an
        // upload running, the selected and the hovered row.
        {QStringLiteral("project_list"), [] { resetServices(); return pageWindow(); },
         [](QWidget* w) {
             fixture().app.manager->uploadMonitor()->setUploadActive(services().pioneer, true);
             showAndSettle(w);
             pageOf(w)->selectProject(services().gemini, false);
             hover(pageOf(w), services().apollo);
         }},
        {QStringLiteral("project_list_requirements_tooltip"),
         [] {
             return withPopups([](CProjectListPage* page) {
                 page->view()->repaint();
                 hover(page, services().voyager, page->view()->width() - 34);
             });
         },
         {}},
        {QStringLiteral("project_list_tracking"), [] { resetServices(); return pageWindow(); },
         [](QWidget* w) {
             showAndSettle(w);
             fixture().tracking->startTrackingWithLastActivity(services().apollo);
         }},
        {QStringLiteral("project_list_create_editor"), [] { resetServices(); return pageWindow(); },
         [](QWidget* w) {
             showAndSettle(w);
             pageOf(w)->showCreateProjectInput();
             pageOf(w)->createProjectWidget()->edit()->setText(QStringLiteral("Artemis"));
         }},
        {QStringLiteral("project_list_create_editor_saving"), [] { resetServices(); return pageWindow(); },
         [](QWidget* w) {
             showAndSettle(w);
             fixture().app.server.queueReply("POST", QStringLiteral("/projects"), SScriptedReply::handle(4000));
             pageOf(w)->showCreateProjectInput();
             auto* edit = pageOf(w)->createProjectWidget()->edit();
             edit->setText(QStringLiteral("Artemis"));
             QTest::keyClick(edit, Qt::Key_Return);
             QTest::qWait(700);
         }},
        {QStringLiteral("project_list_rename_editor"), [] { resetServices(); return pageWindow(); },
         [](QWidget* w) {
             showAndSettle(w);
             // Wait for the earlier creation to finish.
             for (int i = 0; i < 100 && fixture().projects()->isEditProjectInProgress(); ++i)
                 QTest::qWait(100);
             CProjectListView* view = pageOf(w)->view();
             view->repaint();
             QTest::mousePress(view, Qt::LeftButton, {}, rowPoint(pageOf(w), services().gemini, view->width() - 10));
             view->contextMenu()->actions().first()->trigger();
             view->contextMenu()->hide();
         }},
        {QStringLiteral("project_list_handle_menu"),
         [] {
             return withPopups([](CProjectListPage* page) {
                 CProjectListView* view = page->view();
                 view->repaint();
                 const QPoint handle = rowPoint(page, services().voyager, view->width() - 10);
                 QCursor::setPos(view->mapToGlobal(handle));
                 QTest::mousePress(view, Qt::LeftButton, {}, handle);
             });
         },
         {}},
        {QStringLiteral("project_list_delete_box"), deleteBoxPicture, {}},
        {QStringLiteral("project_list_loader"),
         [] {
             resetServices();
             auto& f = fixture();
             f.app.signOut();
             f.app.server.setReply("GET", QStringLiteral("/projects"),
                                   SScriptedReply::respond(200, R"({"projects":[]})", {}, 3000));
             f.app.signIn();
             f.projects()->update();
             return pageWindow();
         },
         {}},
        {QStringLiteral("project_list_no_projects_hint"),
         [] {
             auto& f = fixture();
             for (int i = 0; i < 100 && !f.projects()->isProjectListReceived(); ++i)
                 QTest::qWait(100);
             return pageWindow();
         },
         {}},
        {QStringLiteral("project_list_offline"),
         [] {
             auto& f = fixture();
             f.app.server.clearReplies("GET", QStringLiteral("/projects"));
             f.projects()->update();
             for (int i = 0; i < 100 && f.projects()->count() < 5; ++i)
                 QTest::qWait(100);
             f.goOffline();
             return withPopups([](CProjectListPage* page) {
                 auto& f = fixture();
                 const auto activity =
                     f.app.manager->activityManager()->createActivity(services().gemini, QString(), false);
                 f.tracking->startTrackingWithLastActivity(services().gemini);
                 f.tracking->tick(activity, 1500);
                 page->view()->repaint();
                 QTest::mouseMove(page->view(), rowPoint(page, services().gemini, page->view()->width() - 13));
             });
         },
         {}},
        {QStringLiteral("project_list_offline_project_sync"),
         [] {
             auto& f = fixture();
             resetServices();
             f.app.manager->activityManager()->createActivity(-1, QString(), false);
             f.app.server.clearReplies("GET", QStringLiteral("/ping"));
             f.app.manager->availabilityChecker()->setAvailable(true);
             return pageWindow();
         },
         [](QWidget* w) {
             showAndSettle(w);
             pageOf(w)->view()->repaint();
         }},
    };
}
