/*
 * Builds the shared services behind the pictures and the helpers that wait, paint and grab the
 * screen. The constructor fills the fake server and starts the program; after that, pictures move
 * the one shared instance between states with setOnline() and reset(). The helpers run the event
 * loop while they wait, because server, program and windows live in one process. They report a
 * time-out on stderr and carry on, so a missed condition does not end the run.
 */
#include "ShotServices.h"

#include "core/projects/CAbstractProjectList.h"
#include "core/server/availability/CAbstractInternetDetector.h"
#include "core/settings/CSetting.h"
#include "tracking/manager/CAbstractTrackingManager.h"

#include <QApplication>
#include <QAbstractButton>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>
#include <QScreen>
#include <QTextStream>
#include <QWidget>

namespace PN::Test {

const QString kApollo = QStringLiteral("Apollo Guidance Computer");
const QString kGemini = QStringLiteral("Gemini Rendezvous");

// The projects are put on the server before app.start(), and the ids it returns are kept for the
// pictures. Skylab belongs to a second user and reaches the signed-in one only through
// addMember().
ShotServices::ShotServices()
{
    auto& backend = *app.backend;
    apollo = backend.addProject(kApollo, app.userId);
    gemini = backend.addProject(kGemini, app.userId);
    mercury = backend.addProject(QStringLiteral("Mercury Capsule Telemetry"), app.userId,
                                 QJsonObject{{QStringLiteral("manual_time_entry"), false}});
    const int other = backend.addUser(QStringLiteral("neil@example.org"), QStringLiteral("x"), QStringLiteral("Neil"));
    skylab = backend.addProject(QStringLiteral("Skylab station maintenance and long-term planning"), other);
    backend.addMember(skylab, app.userId);
    voyager = backend.addProject(QStringLiteral("Voyager"), app.userId,
                                 QJsonObject{{QStringLiteral("screenshots"), true},
                                             {QStringLiteral("screenshots_interval"), 10},
                                             {QStringLiteral("manual_time_entry"), true}});
    pioneer = backend.addProject(QStringLiteral("Pioneer"), app.userId);
    app.start();
    // Largest first: the rows the pictures mean to show stay on top.
    app.manager->settingList()->setting(PN::Core::Settings::ProjectSorting)->setValue(2);
}

// The list is only requested here. Callers that need its contents have to wait for it.
void ShotServices::signIn()
{
    app.signIn();
    app.manager->projectList()->update();
}

void ShotServices::signOut()
{
    if (app.manager->user()->isAuthenticated())
        app.signOut();
}

// The ping reply is changed before setAvailable(), so a ping sent in between agrees with the new
// state and does not turn it back.
void ShotServices::setOnline(bool online)
{
    auto checker = app.manager->availabilityChecker();
    app.manager->internetDetector()->setConnected(online);
    if (online)
        app.server.clearReplies("GET", QStringLiteral("/ping"));
    else
        app.server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::respond(503));
    checker->setAvailable(online);
    waitFor([checker, online] { return checker->isAvailable() == online; }, "the server's availability");
}

// Real tracking ends asynchronously, so its end is awaited before anything else changes. Projects,
// settings and uploads keep what earlier pictures did to them.
void ShotServices::reset()
{
    auto tracking = app.manager->trackingManager();
    if (tracking->isTracking()) {
        tracking->requestStop();
        waitFor([tracking] { return !tracking->isTracking(); }, "the end of the tracking");
    }
    testTracking->requestStop();
    if (!app.manager->availabilityChecker()->isAvailable())
        setOnline(true);
}

// Searches the program's own list, not the server, so the list must have arrived. Returns 0 if no
// project has the name, and the first match if several do.
PN::Api::ProjectId ShotServices::projectId(const QString& name) const
{
    for (const PN::Api::SProject& project : app.manager->projectList()->items())
        if (project.name == name)
            return project.id;
    return 0;
}

// Built on the first call, which therefore needs a running QApplication. The object is never
// deleted, so no service is torn down after the application object is gone.
ShotServices& shotServices()
{
    static ShotServices* services = new ShotServices;
    return *services;
}

bool waitFor(const std::function<bool()>& condition, const char* what, int timeoutMs)
{
    if (QTest::qWaitFor(condition, timeoutMs))
        return true;
    QTextStream(stderr) << "pendulo-screenshots: gave up waiting for " << what << Qt::endl;
    return false;
}

// Pending events go first, so that layouts and pointer moves are handled before the paint.
// repaint() draws at once, where update() would only schedule it.
void paintAll()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            top->repaint();
    QCoreApplication::processEvents();
}

void showAndSettle(QWidget* window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 10000))
        QTextStream(stderr) << "pendulo-screenshots: " << window->windowTitle() << " was not exposed" << Qt::endl;
    paintAll();
}

QPixmap grabScreenArea(const QRect& area)
{
    paintAll();
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

// Starts from the frame, title bar included, and grows to cover each popup. A window spanning x
// 100 to 459 with a menu reaching 500 gives an area from 100 to 500.
QPixmap grabWithPopups(QWidget* window)
{
    QRect area = window->frameGeometry();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() && (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip))
            area |= top->geometry();
    return grabScreenArea(area);
}

// The timer must be running before open() is called, because open() usually returns only after the
// box is closed. Its nested event loop is what lets the timer fire.
QPixmap pictureOfNextBox(const std::function<void()>& open, const QString& answer, QWidget* around)
{
    QPixmap picture;
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QMessageBox*>(top); candidate && candidate->isVisible())
                box = candidate;
        // If there is no box yet, or it is not exposed, the next tick tries again.
        if (!box || !QTest::qWaitForWindowExposed(box, 10000))
            return;
        poll.stop();
        paintAll();
        picture = around ? grabScreenArea(around->frameGeometry() | box->frameGeometry())
                         : box->screen()->grabWindow(box->winId());
        // The click closes the box and lets open() return, so the picture has to be taken before
        // it. The answer must match a caption exactly, apart from ampersands, or nothing is
        // clicked.
        for (QAbstractButton* button : box->buttons())
            if (button->text().remove(QLatin1Char('&')) == answer)
                button->click();
        answered = true;
    });
    poll.start();
    open();
    // Covers an open() that returns at once and leaves the box to appear later. If none appears,
    // the picture stays null, which main() counts as a failure.
    waitFor([&answered] { return answered; }, "the message box");
    poll.stop();
    return picture;
}

} // namespace PN::Test
