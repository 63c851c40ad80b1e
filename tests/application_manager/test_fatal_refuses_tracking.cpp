// While the message box of a fatal error is up (a full disk: nothing can be
// stored), the tray, the hot keys and the windows must not start or stop
// tracking any more: the tracking manager of the composition root refuses
// every command, and the timers that would write stop. The real error handler
// shows its box; the commands come while it is up, then the box is closed and
// the exit exception ends the handling.
#include "application_manager/CErrorHandler.h"
#include "core/common/Exceptions.h"
#include "core/projects/refresh/CAbstractProjectListUpdater.h"
#include "support/AppFixture.h"
#include "support/LogCapture.h"
#include "support/QuietWindow.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/timers/CAbstractTrackingTimer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

using namespace PN::Test;

class TestFatalRefusesTracking : public QObject
{
    Q_OBJECT

private slots:
    // One fatal error per process: every check of the box's time is here.
    void commandsAreRefusedWhileTheFatalErrorIsUp()
    {
        AppFixture app;
        const int apollo = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        const int gemini = app.backend->addProject(QStringLiteral("Gemini"), app.userId);
        app.start();
        app.signIn();
        const auto tracking = app.manager->trackingManager();
        const auto handler = std::dynamic_pointer_cast<CErrorHandler>(app.manager->errorHandler());
        QVERIFY(handler);
        handler->setApplicationManager(app.manager);

        tracking->requestStart(apollo, QStringLiteral("Landing"), true);
        QVERIFY(tracking->isTracking());
        const int activity = tracking->activityId();

        // The clock ticks every 250 ms while it runs.
        QSignalSpy ticks(app.manager->trackingTimer().get(), &CAbstractTrackingTimer::timeElapsed);
        QVERIFY(ticks.wait(5000));
        LogCapture log;
        bool boxSeen = false;
        bool clockQuiet = false;
        QList<int> refusals;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible() || boxSeen)
                    continue;
                boxSeen = true;
                // What the tray menu, the hot keys and the idle monitor would do.
                tracking->requestStop();
                tracking->suspend();
                tracking->submitNewActivity(QStringLiteral("Orbit"));
                tracking->startTrackingWithLastActivity(gemini);
                // What a change announced by the push channel would do: the
                // list that came would be written.
                app.manager->projectListUpdater()->forceUpdate();
                // Counted now: the idle monitor may ask for a suspend of its
                // own later (the X server's input can be minutes old).
                for (const char* command : {"Tracking stop", "Tracking suspend", "New activity", "Tracking start"})
                    refusals << log.count(QStringLiteral("%1 refused: a fatal error has occurred, nothing can be stored")
                                              .arg(QLatin1String(command)));
                // The clock, whose minute updates and proof moments write the
                // activity, has stopped.
                ticks.clear();
                clockQuiet = PN::Test::staysQuiet(ticks, 1500);
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(20);
        try {
            handler->fatal(QStringLiteral("Failed to write data to database.\ndatabase or disk is full"));
            QFAIL("the fatal error did not end with the exit exception");
        } catch (const PN::Exceptions::CExitApplicationException& exit) {
            QCOMPARE(exit.exitCode, 1);
        }
        QVERIFY(boxSeen);
        QVERIFY2(clockQuiet, "the tracking clock ticked on while the fatal error was up");
        QCOMPARE(log.count(QStringLiteral("Tracking clock stopped: a fatal error has occurred")), 1);
        QCOMPARE(log.count(QStringLiteral("Project list updates stopped")), 1);
        const QStringList texts = log.texts();
        QVERIFY2(texts.filter(QStringLiteral("Getting project list from the server")).isEmpty(),
                 qPrintable(texts.join(QLatin1Char('\n'))));

        // Nothing changed: the same project, the same activity, still running.
        QVERIFY(tracking->isTracking());
        QVERIFY(!tracking->isSuspended());
        QCOMPARE(tracking->projectId(), apollo);
        QCOMPARE(tracking->activityId(), activity);
        // Each command was refused once, as it came.
        QCOMPARE(refusals, (QList<int>{1, 1, 1, 1}));
        QCOMPARE(log.count(QStringLiteral("Tracking stop requested (project id: %1)").arg(apollo)), 0);
        QCOMPARE(log.count(QStringLiteral("Tracking start requested (project id: %1)").arg(gemini)), 0);
    }
};

QTEST_MAIN(TestFatalRefusesTracking)
#include "test_fatal_refuses_tracking.moc"
