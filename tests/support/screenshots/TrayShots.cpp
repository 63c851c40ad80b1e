#include "TrayShots.h"
#include "support/IdleTrayIcon.h"

#include "ShotServices.h"

#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "ui/tray/CAbstractSystemTrayIcon.h"
#include "ui/windows/system_tray_window/CSystemTrayWindow.h"
#include "ui/windows/system_tray_window/CSystemTrayWindowHeader.h"

#include <QMenu>

using namespace PN::Test;

namespace {


// The tray window's tracking is the stand-in's: its times are chosen here.
QWidget* trayWindow()
{
    auto& s = shotServices();
    auto* m = s.app.manager.get();
    return new CSystemTrayWindow(CSystemTrayWindow::Deps(
        std::make_shared<IdleTrayIcon>(), m->user(), m->projectList(), s.testTracking, m->workLog(),
        m->internetDetector(), m->availabilityChecker(), m->uploadMonitor(), s.usage, m->activityManager()));
}

QWidget* idleTrayWindow()
{
    auto& s = shotServices();
    s.reset();
    s.app.manager->uploadMonitor()->removeUpload(s.apollo);
    return trayWindow();
}

void showTray(QWidget* w)
{
    static_cast<CSystemTrayWindow*>(w)->show();
    showAndSettle(w);
}

void trackInTray(const QString& description, int seconds)
{
    auto& s = shotServices();
    s.testTracking->description = description;
    s.testTracking->startTrackingWithLastActivity(s.apollo);
    s.testTracking->tick(1, seconds);
}

QPixmap trayWithMenu()
{
    QWidget* w = idleTrayWindow();
    showTray(w);
    // Popped up inside the window, as the header's cog does.
    QMenu& menu = w->findChild<CSystemTrayWindowHeader*>()->menu();
    menu.popup(w->mapToGlobal(QPoint(90, 24)));
    waitFor([&menu] { return menu.isVisible(); }, "the tray menu");
    (void)QTest::qWaitForWindowExposed(&menu, 10000);
    const QPixmap picture = grabWithPopups(w);
    menu.close();
    delete w;
    return picture;
}

} // namespace

void addWorkLog()
{
    auto& s = shotServices();
    s.app.manager->workLog()->insertItem(s.gemini, 2 * 3600 + 14 * 60, QDateTime::currentDateTime().addDays(-1));
    s.app.manager->workLog()->insertItem(s.apollo, 47 * 60);
}

QList<SWindowShot> traySignedOutShots()
{
    return {{QStringLiteral("tray_window_signed_out"), trayWindow, showTray}};
}

QList<SWindowShot> trayLoadingShots()
{
    return {{QStringLiteral("tray_window_loading"), trayWindow, showTray}};
}

QList<SWindowShot> trayEmptyShots()
{
    return {{QStringLiteral("tray_window_no_projects"), trayWindow, showTray}};
}

QList<SWindowShot> trayShots()
{
    return {
        {QStringLiteral("tray_window"), idleTrayWindow, showTray},
        compositeShot(QStringLiteral("tray_window_menu"), trayWithMenu),
        {QStringLiteral("tray_window_syncing"), idleTrayWindow, [](QWidget* w) {
             shotServices().app.manager->uploadMonitor()->addUpload(shotServices().apollo);
             showTray(w);
         }},
        {QStringLiteral("tray_window_tracking"), idleTrayWindow, [](QWidget* w) {
             trackInTray(QStringLiteral("Sketching the new landing page with the marketing team"), 3600 + 23 * 60 + 45);
             showTray(w);
         }},
        {QStringLiteral("tray_window_tracking_unnamed"), idleTrayWindow, [](QWidget* w) {
             trackInTray(QString(), 42);
             showTray(w);
         }},
        {QStringLiteral("tray_window_tracking_offline"), idleTrayWindow, [](QWidget* w) {
             shotServices().setOnline(false);
             trackInTray(QStringLiteral("Sketching the new landing page with the marketing team"), 43);
             showTray(w);
         }},
        {QStringLiteral("tray_window_offline"), idleTrayWindow, [](QWidget* w) {
             shotServices().setOnline(false);
             showTray(w);
         }},
    };
}
