#pragma once
// The one set of services every picture of scripts/screenshots is made from:
// the program's composition root (as main builds it, without its own windows)
// against a fake API server in this process, whose replies the pictures of
// slow or failing requests script. It signs in once; the signed-out pictures
// come before that sign-in and after the one sign-out at the end.
#include "support/AppFixture.h"
#include "support/RecordingUsageTracker.h"
#include "support/TestTrackingManager.h"
#include "ui/windows/helpers/formatters/CStandardTimeDurationStringifier.h"

#include <QPixmap>
#include <QRect>
#include <functional>
#include <memory>

class QWidget;

namespace PN::Test {

// The tracking stand-in of the pictures, with the description they show.
class ShotTracking : public TestTrackingManager
{
public:
    QString activityDescription() const override { return description; }
    QString description;
};

struct ShotServices
{
    ShotServices();

    // A password sign-in through the real session, then the first project list.
    void signIn();
    void signOut();
    // Offline: the server stops answering pings and the program knows it at once.
    void setOnline(bool online);
    // Idle and online, the tracking stand-in idle too: where most pictures start.
    void reset();

    PN::Api::ProjectId projectId(const QString& name) const;

    AppFixture app;
    // The windows that are pictured in a tracking state of their own choosing
    // (project list page, tray window) take this stand-in instead of the real one.
    std::shared_ptr<ShotTracking> testTracking = std::make_shared<ShotTracking>();
    std::shared_ptr<RecordingUsageTracker> usage = std::make_shared<RecordingUsageTracker>();
    std::shared_ptr<CStandardTimeDurationStringifier> durations = std::make_shared<CStandardTimeDurationStringifier>();
    // The server's projects, by the names the pictures use.
    PN::Api::ProjectId apollo = 0, gemini = 0, mercury = 0, skylab = 0, voyager = 0, pioneer = 0;
};

ShotServices& shotServices();

// Names the server's projects carry.
extern const QString kApollo;
extern const QString kGemini;

// Waits for a condition; a time-out is reported, not fatal (the picture then
// shows what is there).
bool waitFor(const std::function<bool()>& condition, const char* what, int timeoutMs = 10000);

// Shows a window, waits until it is exposed and painted.
void showAndSettle(QWidget* window);

// Paints every visible window now, so that what the X server holds is current.
void paintAll();

// The part of the screen holding `area` (global, logical coordinates).
QPixmap grabScreenArea(const QRect& area);

// The screen area covering a window and its visible popups, menus and tooltips.
QPixmap grabWithPopups(QWidget* window);

// Runs `open`, which brings up a message box (usually in a loop of its own),
// photographs the box (with the window `around` it, when given) and answers it
// with the button that says `answer`.
QPixmap pictureOfNextBox(const std::function<void()>& open, const QString& answer, QWidget* around = nullptr);

} // namespace PN::Test
