/*
 * Pictures the activity popup, the snapshot review window and the quit box on the program's real
 * services. The popup and the quit box need a running tracking, which startTracking() provides and
 * nothing here stops, so later calls find it running and leave it alone. The services are not
 * reset between these pictures either; activityWindow() therefore goes back online itself after
 * the offline one. Steps show their window through showPopup() or showReview(), while the
 * composite functions show, grab and delete on their own.
 */
#include "PopupShots.h"
#include "support/IdleTrayIcon.h"

#include "ShotServices.h"

#include "core/common/Helpers.h"
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "core/settings/SettingIds.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "ui/tray/CAbstractSystemTrayIcon.h"
#include "ui/windows/CGuiManager.h"
#include "ui/windows/about_dialog/CAboutDialog.h"
#include "ui/windows/activity_window/CActivityWindow.h"
#include "ui/windows/review_window/CReviewWindow.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTextStream>

using namespace PN::Test;

namespace {


// Tracking the first project, with remembered descriptions of it.
void startTracking()
{
    auto& s = shotServices();
    static bool described = false;
    if (!described) {
        described = true;
        // Each text is added as often as its number says, 4 + 3 + 2 + 1 + 1 = 11 calls, so the
        // descriptions differ in how much they were used. The flag above keeps a second popup from
        // doubling these counts.
        for (const auto& [text, uses] : std::initializer_list<std::pair<const char*, int>>{
                 {"Review pull requests for the sync service", 4}, {"Release notes for 2.4", 3},
                 {"Refactor the settings dialog so that every control writes its value the moment it changes", 2},
                 {"Reply to the design review", 1}, {"<b>Retro</b> notes", 1}})
            for (int i = 0; i < uses; ++i)
                s.app.manager->descriptionStorage()->addDescription(s.apollo, QString::fromUtf8(text));
    }
    auto tracking = s.app.manager->trackingManager();
    if (!tracking->isTracking()) {
        tracking->requestStart(s.apollo, QString());
        // The request need not take effect at once, so the window is built only after the manager
        // reports the run.
        waitFor([tracking] { return tracking->isTracking(); }, "the tracking");
    }
}

CActivityWindow* activityWindow()
{
    auto& s = shotServices();
    // Comes before the tracking is started, because the offline picture leaves the connection cut.
    s.setOnline(true);
    startTracking();
    auto* m = s.app.manager.get();
    auto* window = new CActivityWindow(CActivityWindow::Deps(m->user(), m->settingList(), m->trackingManager(), s.usage,
                                                             m->availabilityChecker(), m->descriptionStorage(),
                                                             m->projectList()));
    window->init();
    return window;
}

// The maker for the shot list, which handles plain widgets; popupWithMenu() calls activityWindow()
// itself because it needs the popup's reminderMenu().
QWidget* newActivityWindow() { return activityWindow(); }

// The window manager's steps for a show request.
void showPopup(QWidget* w, int reason)
{
    auto* window = static_cast<CActivityWindow*>(w);
    const QVariant param(reason);
    window->setShowParam(param);
    // A refused reason leaves the window hidden and is reported on stderr with its number. The
    // reason is set first, as the window manager does it.
    if (!window->canShow(param)) {
        QTextStream(stderr) << "pendulo-screenshots: the popup refused reason " << reason << Qt::endl;
        return;
    }
    window->showNormal();
    window->show();
    // The window decides by the reason whether it takes the focus; otherwise it is shown without
    // being activated.
    if (window->shouldActivate(param)) {
        window->activateWindow();
        window->raise();
    }
    showAndSettle(window);
}

// The whole screen with the popup at its first place, to show where it lands.
QPixmap popupOnScreen()
{
    auto& s = shotServices();
    // Written before the window is made, so that a position remembered from an earlier popup does
    // not decide where this one lands.
    s.app.manager->settingList()->setting(PN::Core::Settings::ActivityDialogLastPosition)->setValue(QPointF(0, 0));
    CActivityWindow* window = activityWindow();
    showPopup(window, 24);
    const QPixmap picture = grabScreenArea(window->screen()->geometry());
    delete window;
    return picture;
}

QPixmap popupWithMenu()
{
    CActivityWindow* window = activityWindow();
    showPopup(window, 24);
    auto* cog = window->findChild<QWidget*>(QStringLiteral("c_dropDownMenuButton"));
    // A click from QTest is only an event and does not move the pointer, so the pointer is put on
    // the button separately. It goes back to the corner at the end, away from the next window.
    QCursor::setPos(cog->mapToGlobal(cog->rect().center()));
    QTest::mouseClick(cog, Qt::LeftButton);
    QMenu* menu = window->reminderMenu();
    waitFor([menu] { return menu->isVisible(); }, "the cog menu");
    (void)QTest::qWaitForWindowExposed(menu, 10000);
    // The menu is a window of its own, so the picture is cut from the screen: the rectangle around
    // both, with 8 pixels more on each side. A popup at (100, 100) of 300 x 200 and a menu at
    // (350, 250) of 200 x 150 give 450 x 300, and with the margin 466 x 316 from (92, 92).
    const QPixmap picture = grabScreenArea(window->frameGeometry().united(menu->geometry()).adjusted(-8, -8, 8, 8));
    menu->close();
    delete window;
    QCursor::setPos(5, 5);
    return picture;
}

// A review window holding a snapshot of two screens; the thumbnails are pictures
// of our own windows.
QWidget* reviewWindow()
{
    auto& s = shotServices();
    auto* m = s.app.manager.get();
    auto* window = new CReviewWindow(CReviewWindow::Deps(m->user(), std::make_shared<IdleTrayIcon>(), m->settingList(),
                                                         m->errorHandler(), m->snapshotManager(), s.usage));
    CAbstractSnapshotManager::SSnapshotInfo info;
    info.id = 12;
    for (QWidget* source : {static_cast<QWidget*>(new CAboutDialog), baseWindow()}) {
        // Thumbnails are 190 x 125 times the largest pixel ratio, as the shooter makes them.
        const QSize size = QSizeF(190 * Util::maxDevicePixelRatio(), 125 * Util::maxDevicePixelRatio()).toSize();
        // The size is a limit, not the result, since the proportions are kept. At a pixel ratio of
        // 2 it is 380 x 250, and a square window becomes 250 x 250.
        info.screenshotThumbnails.append(
            source->grab().toImage().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Each source window exists only for its thumbnail and is never shown.
        delete source;
    }
    // The parameter is a pointer to the local info, which ends with this function, so the window
    // can use it only during this call.
    window->setShowParam(QVariant::fromValue(&info));
    return window;
}

void showReview(QWidget* w)
{
    // QWidget::show() is not virtual; the cast makes sure that a show() declared by the window's
    // own class would be the one called.
    static_cast<CReviewWindow*>(w)->show();
    showAndSettle(w);
}

QPixmap quitBox()
{
    auto& s = shotServices();
    startTracking();
    auto* m = s.app.manager.get();
    // The GUI root on the program's services, only for its quit command.
    CGuiManager gui(CGuiManager::Deps(
        m->trackingManager(), m->trackingTimer(), m->user(), m->projectList(), m->projectListUpdater(),
        m->snapshotManager(), m->softwareUpdater(), m->workLog(), m->descriptionStorage(), m->cameraList(),
        m->shortcutManager(), m->inputMonitor(), m->availabilityChecker(), m->serverCommunicator(),
        m->manualTimeEntrySubmitter(), m->settingList(), m->errorHandler(), s.usage, m->uploadMonitor(),
        m->internetDetector(), m->databaseManager(), m->trackingRequirementsManager(), m->networkAccessManager(),
        m->activityManager()));
    // The command is passed as a function because the box opens while it runs. The box is answered
    // with "No", so the program goes on and the tracking with it.
    return pictureOfNextBox([&gui] { gui.onStatusBarMenuItemClicked(PN::Ui::Config::Id::Quit); }, QStringLiteral("No"));
}

} // namespace

QList<SWindowShot> popupShots()
{
    return {
        {QStringLiteral("activity_popup_selected_line"), newActivityWindow,
         [](QWidget* w) {
             showPopup(w, 24);
             auto* edit = w->findChild<QWidget*>(QStringLiteral("c_activityTextEdit"));
             QTest::keyClick(edit, Qt::Key_Down);
             QTest::keyClick(edit, Qt::Key_Down);
         }},
        {QStringLiteral("activity_popup_typing"), newActivityWindow,
         [](QWidget* w) {
             showPopup(w, 23);
             // Four of the remembered descriptions begin with "Re", and the fifth has it right
             // after its tag, so these two letters fit all of them.
             QTest::keyClicks(w->findChild<QWidget*>(QStringLiteral("c_activityTextEdit")), QStringLiteral("Re"));
         }},
        {QStringLiteral("activity_popup_passive"), newActivityWindow, [](QWidget* w) { showPopup(w, 25); }},
        {QStringLiteral("activity_popup_offline"), newActivityWindow,
         [](QWidget* w) {
             shotServices().setOnline(false);
             showPopup(w, 26);
         }},
        compositeShot(QStringLiteral("activity_popup_cog_menu"), popupWithMenu),
        compositeShot(QStringLiteral("screen_activity_popup"), popupOnScreen),
        {QStringLiteral("review_window_counting"), reviewWindow,
         [](QWidget* w) {
             // The pointer must be off the window before it appears, because resting on it pauses
             // the countdown, as the next picture shows.
             QCursor::setPos(5, 5);
             showReview(w);
             auto* countdown = w->findChild<QLabel*>(QStringLiteral("c_countdown"));
             waitFor([countdown] { return countdown->text() == QStringLiteral("9 s"); }, "the countdown", 3000);
         }},
        {QStringLiteral("review_window_paused"), reviewWindow,
         [](QWidget* w) {
             showReview(w);
             // Only a shown window has its final place, so the point inside it is turned into
             // screen coordinates after showReview().
             QCursor::setPos(w->mapToGlobal(QPoint(60, 90)));
             auto* paused = w->findChild<QLabel*>(QStringLiteral("c_pausedLabel"));
             waitFor([paused] { return paused->isVisible(); }, "the pause", 3000);
         },
         {}, {}, [](QWidget*) { QCursor::setPos(5, 5); }},
        compositeShot(QStringLiteral("quit_box"), quitBox),
    };
}
