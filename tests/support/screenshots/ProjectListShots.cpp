// The project list page on the program's services, signed in against a fake API
// server of its own, photographed in its states. The frame, status and scroll
// bar rules are those the main window's style sheet gives the page.
#include "ProjectListShots.h"

#include "ShotServices.h"
#include "MainWindowShots.h"

#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "ui/windows/main_window/project_list/CProjectListPage.h"
#include "ui/windows/main_window/project_list/CProjectListView.h"
#include "ui/windows/main_window/project_list/CCreateEditProjectWidget.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using namespace PN::Test;

namespace {

constexpr int kPageWidth = 360;

// The first two id selectors match the object names that pageWindow() sets on the host and the
// page. If a name changes in one place only, the rule stops matching without any message, and the
// picture loses that background or border.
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

ShotServices& services() { return shotServices(); }

// The tracking object, the usage recorder and the duration formatter come from ShotServices, while
// the rest belong to the running manager. The page therefore shows the same project list that
// projects() returns and the waits below look at, while its tracking state is set through
// testTracking alone.
CProjectListPage::Deps pageDeps()
{
    auto& s = shotServices();
    auto* m = s.app.manager.get();
    return CProjectListPage::Deps(m->projectList(), m->workLog(), s.testTracking, m->user(), m->availabilityChecker(),
                                  m->uploadMonitor(), s.durations, m->activityManager(), s.usage, m->settingList(),
                                  m->serverCommunicator());
}

std::shared_ptr<CAbstractProjectList> projects() { return shotServices().app.manager->projectList(); }

// A window of the main window's page size holding a new page.
QWidget* pageWindow()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("c_pageHost"));
    window->setAttribute(Qt::WA_StyledBackground);
    window->setWindowTitle(QStringLiteral("Pendulo"));
    window->setStyleSheet(QString::fromLatin1(kHostSheet));
    // With the 12 pixel margins on both sides, the page gets 360 - 24 = 336 pixels of width.
    window->resize(kPageWidth, 420);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(12, 0, 12, 14);
    auto* page = new CProjectListPage(window, pageDeps());
    page->setObjectName(QStringLiteral("c_projectListPage"));
    layout->addWidget(page);
    // The page travels with its window as a dynamic property, so the shot callbacks, which receive
    // only the QWidget, can find it again. It is stored as QObject*, and pageOf() must read
    // exactly that type back.
    window->setProperty("pn_page", QVariant::fromValue(static_cast<QObject*>(page)));
    return window;
}

// Works only for windows built by pageWindow(). The downcast is unchecked, and a window without
// the property yields a null pointer.
CProjectListPage* pageOf(QWidget* window)
{
    return static_cast<CProjectListPage*>(window->property("pn_page").value<QObject*>());
}

// Gives the middle of a project's row in the view's own coordinates, following the order shown on
// screen. The third row has i = 2, so its y is 1 + 2 * rowPitch + rowHeight / 2. An id that is not
// in the list gives y = 0, one pixel above where the first row starts.
QPoint rowPoint(CProjectListPage* page, PN::Api::ProjectId id, int x)
{
    const auto ordered = page->view()->orderedProjects();
    for (int i = 0; i < ordered.size(); ++i)
        if (ordered.at(i).id == id)
            return QPoint(x, 1 + CProjectListView::rowPitch * i + CProjectListView::rowHeight / 2);
    return QPoint(x, 0);
}

// The repaint after the move makes the row's hover look current on screen before a picture is
// taken.
void hover(CProjectListPage* page, PN::Api::ProjectId id, int x = 120)
{
    QTest::mouseMove(page->view(), rowPoint(page, id, x));
    paintAll();
}

// ShotServices::reset() does not touch uploads, so the upload mark that the "project_list" shot
// puts on Pioneer is cleared here. Otherwise it would appear in the later pictures too.
void resetServices()
{
    auto& s = shotServices();
    s.reset();
    s.app.manager->uploadMonitor()->setUploadActive(s.pioneer, false);
}

// The services are reset before the page is built, so the page starts from the idle, online state
// and does not have to change to it while being photographed.
QWidget* freshPage()
{
    resetServices();
    return pageWindow();
}

// Compares the whole window type and does not test bits, because Qt::ToolTip contains the bits of
// Qt::Popup. A bit test for a popup would also accept a tooltip.
bool popupShown(Qt::WindowType type)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowType() == type)
            return true;
    return false;
}

// The page with the popups it opened (menu, tooltip), which are windows of
// their own: the screen area covering all of them.
QPixmap withPopups(const std::function<void(CProjectListPage*)>& prepare, Qt::WindowType popup)
{
    // The window is shown before prepare runs, since the pointer positions and popups depend on a
    // window that is on screen. The grab has to come before the delete, and this function owns the
    // window because a composite shot hands back only a pixmap.
    resetServices();
    QWidget* window = pageWindow();
    showAndSettle(window);
    prepare(pageOf(window));
    waitFor([popup] { return popupShown(popup); }, "the page's popup");
    const QPixmap shot = grabWithPopups(window);
    delete window;
    return shot;
}

// The modal box photographed from inside its own event loop, then answered "No".
QPixmap deleteBoxPicture()
{
    resetServices();
    QWidget* window = pageWindow();
    showAndSettle(window);
    CProjectListPage* page = pageOf(window);
    // The caption must equal the button's text once ampersands are removed, because that is how
    // pictureOfNextBox() finds the button to click. Answering with this one leaves Gemini in the
    // list for the pictures that follow.
    const QPixmap picture = pictureOfNextBox([page] { page->view()->confirmDeleteProject(shotServices().gemini); },
                                             QStringLiteral("No, Keep it"), window);
    delete window;
    return picture;
}

// The count alone is not enough: a list that was never received can also hold 0 projects, and
// during a refresh the old count may already match. Hence the list must also have been received,
// with no request running. A time-out is reported and the run goes on.
void waitForList(int count)
{
    auto list = projects();
    waitFor([list, count] {
        return list->isProjectListReceived() && !list->isGetProjectListInProgress() && list->count() == count;
    }, "the project list");
}

} // namespace

// There is no prepare step, so saveWindow() shows the window. The page is built with pageWindow
// and not freshPage, which leaves the services as the surrounding steps set them.
QList<SWindowShot> projectListLoadingShots()
{
    return {
        {QStringLiteral("project_list_loader"), pageWindow, {}},
    };
}

// Builds the same window as the loading shot. The two pictures differ only through the state of
// the project list when they are taken.
QList<SWindowShot> projectListEmptyShots()
{
    return {
        {QStringLiteral("project_list_no_projects_hint"), pageWindow, {}},
    };
}

// The server's empty answer to the first request at the sign-in, late enough for
// the loading pictures; then the whole list.
void delayFirstProjectList()
{
    shotServices().app.server.setReply("GET", QStringLiteral("/projects"),
                                       SScriptedReply::respond(200, R"({"projects":[]})", {}, 2500));
}

void waitForEmptyProjectList()
{
    waitForList(0);
}

// The scripted empty reply must be cleared before update(), or the new request would get it again.
// The 6 is the number of projects the ShotServices constructor adds (Apollo, Gemini, Mercury,
// Skylab, Voyager and Pioneer), so the two have to change together.
void restoreProjectList()
{
    auto& s = shotServices();
    s.app.server.clearReplies("GET", QStringLiteral("/projects"));
    projects()->update();
    waitForList(6);
}

// The order of the entries matters, because they share one set of services and a reset does not
// remove projects. The saving shot really creates "Artemis", so every picture after it shows one
// more row.
QList<SWindowShot> projectListShots()
{
    return {
        // Owner marks, another user's project, the requirements badge, an
        // upload running, the selected and the hovered row.
        {QStringLiteral("project_list"), freshPage,
         [](QWidget* w) {
             // Set before the window is shown, so the first paint already has the upload.
             // Selection and hover then go to two different rows, which keeps both looks visible
             // in one picture.
             shotServices().app.manager->uploadMonitor()->setUploadActive(services().pioneer, true);
             showAndSettle(w);
             pageOf(w)->selectProject(services().gemini, false);
             hover(pageOf(w), services().apollo);
         }},
        compositeShot(QStringLiteral("project_list_requirements_tooltip"),
                      [] {
                          return withPopups([](CProjectListPage* page) {
                              page->view()->repaint();
                              // The x is counted from the right edge, so it follows the view's
                              // width: a view 300 pixels wide gives x = 266.
                              hover(page, services().voyager, page->view()->width() - 34);
                          }, Qt::ToolTip);
                      }),
        {QStringLiteral("project_list_tracking"), freshPage,
         [](QWidget* w) {
             showAndSettle(w);
             shotServices().testTracking->startTrackingWithLastActivity(services().apollo);
         }},
        {QStringLiteral("project_list_create_editor"), freshPage,
         [](QWidget* w) {
             showAndSettle(w);
             pageOf(w)->showCreateProjectInput();
             pageOf(w)->createProjectWidget()->edit()->setText(QStringLiteral("Artemis"));
         }},
        {QStringLiteral("project_list_create_editor_saving"), freshPage,
         [](QWidget* w) {
             showAndSettle(w);
             // Must be queued before Return is pressed, because the key press starts the creation.
             // The held reply keeps the request running long enough for the wait below to see it
             // and for the picture to show the saving state.
             shotServices().app.server.queueReply("POST", QStringLiteral("/projects"), SScriptedReply::handle(1500));
             pageOf(w)->showCreateProjectInput();
             auto* edit = pageOf(w)->createProjectWidget()->edit();
             edit->setText(QStringLiteral("Artemis"));
             QTest::keyClick(edit, Qt::Key_Return);
             waitFor([] { return projects()->isEditProjectInProgress(); }, "the project's creation");
         },
         {}, {},
         [](QWidget*) {
             // Created before the next picture; the list then holds seven.
             waitFor([] { return !projects()->isEditProjectInProgress(); }, "the end of the project's creation");
         }},
        {QStringLiteral("project_list_rename_editor"), freshPage,
         [](QWidget* w) {
             showAndSettle(w);
             CProjectListView* view = pageOf(w)->view();
             view->repaint();
             QTest::mousePress(view, Qt::LeftButton, {}, rowPoint(pageOf(w), services().gemini, view->width() - 10));
             // The rename action is picked by its position, so it has to stay first in the menu.
             // Triggering an action from code does not close its menu, so the menu is hidden by
             // hand and does not cover the editor.
             view->contextMenu()->actions().first()->trigger();
             view->contextMenu()->hide();
         }},
        compositeShot(QStringLiteral("project_list_handle_menu"),
                      [] {
                          return withPopups([](CProjectListPage* page) {
                              CProjectListView* view = page->view();
                              view->repaint();
                              const QPoint handle = rowPoint(page, services().voyager, view->width() - 10);
                              // QTest::mousePress() sends an event without moving the real
                              // pointer. Moving the pointer as well makes QCursor::pos() agree
                              // with the place of the press.
                              QCursor::setPos(view->mapToGlobal(handle));
                              QTest::mousePress(view, Qt::LeftButton, {}, handle);
                          }, Qt::Popup);
                      }),
        compositeShot(QStringLiteral("project_list_delete_box"), deleteBoxPicture),
        // The sort list open, the pointer on the row after the current one.
        compositeShot(QStringLiteral("project_list_sort_list"),
                      [] {
                          return withPopups([](CProjectListPage* page) {
                              QComboBox* box = page->sortComboBox();
                              box->showPopup();
                              QAbstractItemView* list = box->view();
                              // The row rectangles used below are reliable only once the list is
                              // open and laid out.
                              waitFor([list] { return list->isVisible(); }, "the sort list");
                              // The modulo wraps around at the end: with 3 entries and the last
                              // one current, (2 + 1) % 3 = 0 picks the first row.
                              const QModelIndex next = list->model()->index((box->currentIndex() + 1) % box->count(), 0);
                              QCursor::setPos(list->viewport()->mapToGlobal(list->visualRect(next).center()));
                              QTest::mouseMove(list->viewport(), list->visualRect(next).center());
                          }, Qt::Popup);
                      }),
    };
}

// Offline: the offline project, a tracked project's time, then the offline
// project's sync button once the server is back. Leaves an activity of the
// offline project behind.
QList<SWindowShot> projectListOfflineShots()
{
    return {
        compositeShot(QStringLiteral("project_list_offline"),
                      [] {
                          auto& s = shotServices();
                          // The reset must come before setOnline(false), because reset() brings an
                          // unavailable server back online. For the same reason withPopups() is
                          // not used here: its own reset would have the page built while online.
                          resetServices();
                          s.setOnline(false);
                          waitFor([] { return projects()->project(-1).id == -1; }, "the offline project");
                          QWidget* window = pageWindow();
                          showAndSettle(window);
                          CProjectListPage* page = pageOf(window);
                          // The activity is created before tracking starts, and its id is kept
                          // because tick() needs it to report time for that activity.
                          const auto activity =
                              s.app.manager->activityManager()->createActivity(s.gemini, QString(), false);
                          s.testTracking->startTrackingWithLastActivity(s.gemini);
                          s.testTracking->tick(activity, 1500);
                          page->view()->repaint();
                          QTest::mouseMove(page->view(), rowPoint(page, s.gemini, page->view()->width() - 13));
                          // Waits 3 seconds instead of the default 10. If no tooltip appears, the
                          // picture is still taken, without it.
                          waitFor([] { return popupShown(Qt::ToolTip); }, "the tooltip", 3000);
                          const QPixmap shot = grabWithPopups(window);
                          delete window;
                          return shot;
                      }),
        {QStringLiteral("project_list_offline_project_sync"),
         [] {
             // The shot before this one leaves the services offline. The reset brings them back
             // online first, and the page is built last, when the offline activity already exists.
             resetServices();
             addOfflineActivity();
             return pageWindow();
         },
         [](QWidget* w) {
             showAndSettle(w);
             pageOf(w)->view()->repaint();
         }},
    };
}
