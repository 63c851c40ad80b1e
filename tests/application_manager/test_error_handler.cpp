// The error handler with the real application object under Xvfb. The once-only
// rule is process-wide, so each fatal scenario runs in a child process of this
// test; the child clicks away every message box it sees and reports it.
#include "application_manager/CAbstractFatalStopTarget.h"
#include "application_manager/CApplication.h"
#include "application_manager/CErrorHandler.h"
#include "core/common/Exceptions.h"
#include "core/logging/Log.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Prints one whole line and flushes at once. With stdout going to a pipe the text would otherwise
// sit in a buffer, and lines already reported would be lost if the child is killed or crashes.
// Worker threads call it too.
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Reports every message box once and clicks its Ok after holdMs.
class CBoxDismisser : public QObject
{
public:
    // The timer fires only while an event loop runs on this object's thread. The nested loop of a
    // modal box is enough, so a box is also found when exec() was never called.
    explicit CBoxDismisser(int holdMs) : m_holdMs(holdMs)
    {
        connect(&m_timer, &QTimer::timeout, this, &CBoxDismisser::poll);
        m_timer.start(20);
    }

    std::atomic<int> shown{0};
    // Atomic because the worker threads of the worker scenario read it while the main thread sets
    // it.
    std::atomic<bool> dismissed{false};
    // Runs inside poll(), on the main thread, while the first box is still open.
    std::function<void()> onFirstBox;

private:
    // Looks through all top-level widgets on every tick. A box is reported on the first tick that
    // sees it visible and clicked on the first tick at least m_holdMs later.
    void poll()
    {
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            if (!m_seen.contains(box)) {
                m_seen.insert(box);
                // A later box may be allocated at the same address, so the pointer is forgotten on
                // destruction and the new box counts as unseen. The lambda uses the pointer only
                // as a key.
                connect(box, &QObject::destroyed, this, [this, box] { m_seen.remove(box); });
                m_since.insert(box, QDateTime::currentMSecsSinceEpoch());
                // Line breaks in the text become '|', since the parent splits the output into
                // lines: "disk on fire\nThe application..." arrives as "disk on fire|The
                // application...".
                say(QStringLiteral("BOX %1 modal=%2 ontop=%3 text=%4")
                        .arg(int(box->icon()))
                        .arg(box->isModal() || box->windowModality() != Qt::NonModal)
                        .arg(bool(box->windowFlags() & Qt::WindowStaysOnTopHint))
                        .arg(box->text().replace(QLatin1Char('\n'), QLatin1Char('|'))));
                if (++shown == 1 && onFirstBox) onFirstBox();
            }
            if (QDateTime::currentMSecsSinceEpoch() - m_since.value(box) >= m_holdMs) {
                // A start time far in the future makes the elapsed time negative, so later ticks
                // don't click the same box again while it is closing.
                m_since.insert(box, std::numeric_limits<qint64>::max() / 2);
                // Set before the click: the click may release a blocked worker, which prints this
                // flag right away and must see 1.
                dismissed = true;
                box->button(QMessageBox::Ok)->click();
            }
        }
    }

    int m_holdMs;
    QTimer m_timer;
    QSet<QMessageBox*> m_seen;
    QHash<QMessageBox*, qint64> m_since;
};

// Makes the stop visible in the output, so the parent can compare its position with that of the
// BOX line.
class CPrintingStopTarget : public CAbstractFatalStopTarget
{
public:
    void stopOnFatal() override { say(QStringLiteral("STOPPED")); }
};

// Two worker threads: the first raises the fatal error, the second raises
// another one while the first box is shown.
int workerScenario(CApplication& app, CErrorHandler& handler, CBoxDismisser& dismisser)
{
    // Held here until the scenario ends; the early scenario relies on the handler not keeping its
    // target alive.
    auto target = std::make_shared<CPrintingStopTarget>();
    handler.setApplicationManager(target);
    std::unique_ptr<QThread> second;
    // Starting the second thread from this callback guarantees that its error is raised after the
    // first box appeared. The 300 ms hold leaves it time to get there before the click.
    dismisser.onFirstBox = [&] {
        second.reset(QThread::create([&] {
            handler.fatal(QStringLiteral("second failure"));
            say(QStringLiteral("SECOND-RETURNED dismissed=%1").arg(dismisser.dismissed.load()));
        }));
        second->start();
    };
    std::unique_ptr<QThread> first(QThread::create([&] {
        handler.fatal(QStringLiteral("disk on fire"));
        say(QStringLiteral("FIRST-RETURNED dismissed=%1").arg(dismisser.dismissed.load()));
    }));
    say(QStringLiteral("FATAL-BEFORE=%1").arg(handler.hasFatalError()));
    first->start();
    const int code = app.exec();
    // Both threads print their RETURNED line before FATAL-AFTER, and a QThread must not be
    // destroyed while it runs. The second one stays null if no box ever showed.
    first->wait(5000);
    if (second) second->wait(5000);
    say(QStringLiteral("FATAL-AFTER=%1").arg(handler.hasFatalError()));
    return code;
}

// Inside a slot on the main thread: the rest of the slot never runs; a second
// fatal error on the main thread while the box is up is ignored.
int mainScenario(CApplication& app, CErrorHandler& handler, CBoxDismisser& dismisser)
{
    // The callback is entered from the box's own event loop, so this call is nested inside the
    // first fatal(). It has to return normally for SECOND-RETURNED to be printed.
    dismisser.onFirstBox = [&] {
        handler.fatal(QStringLiteral("second failure"));
        say(QStringLiteral("SECOND-RETURNED"));
    };
    // The zero timer delays the error until exec() is running, so that it is raised from within a
    // slot.
    QTimer::singleShot(0, &app, [&] {
        handler.fatal(QStringLiteral("table mismatch"));
        say(QStringLiteral("AFTER-FATAL"));
    });
    return app.exec();
}

// Before the event loop runs, with the manager already gone.
int earlyScenario(CErrorHandler& handler)
{
    auto target = std::make_shared<CPrintingStopTarget>();
    handler.setApplicationManager(target);
    // The handler was given a target that no longer exists when the error comes: no STOPPED line
    // may appear.
    target.reset();
    // With no event loop to leave, the exit code arrives as an exception. Should fatal() return
    // instead, the result is 0 and the parent's comparison with 1 fails.
    try {
        handler.fatal(QStringLiteral("cannot create directory"));
        say(QStringLiteral("AFTER-FATAL"));
        return 0;
    } catch (const PN::Exceptions::CExitApplicationException& exit) {
        return exit.exitCode;
    }
}

// Body of the child process. An unknown scenario name leaves the code at -1, and the BOXES line is
// printed only if the scenario returned in an orderly way.
int runScenario(const char* scenario, int argc, char** argv)
{
    CApplication app(QStringLiteral("PENDULO_ERROR_HANDLER_TEST"), argc, argv);
    setLogFile(qEnvironmentVariable("PN_TEST_LOG"));
    CErrorHandler handler;
    CBoxDismisser dismisser(300);
    int code = -1;
    if (std::strcmp(scenario, "worker") == 0) code = workerScenario(app, handler, dismisser);
    else if (std::strcmp(scenario, "main") == 0) code = mainScenario(app, handler, dismisser);
    else if (std::strcmp(scenario, "early") == 0) code = earlyScenario(handler);
    say(QStringLiteral("BOXES=%1").arg(dismisser.shown.load()));
    return code;
}

} // namespace

class TestErrorHandler : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // What a child left behind. An exitCode of -1 means it did not finish in time or did not
    // start, -2 that it crashed; otherwise it is the child's own code.
    struct SRun
    {
        int exitCode = -1;
        QStringList lines;
        QByteArray log;
    };

    // Starts this same executable with "--scenario <name>", which main() sends to runScenario().
    // Each scenario has its own log file, named after it.
    SRun runChild(const QString& scenario)
    {
        const QString logPath = m_dir.filePath(scenario + QStringLiteral(".log"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PN_TEST_LOG"), logPath);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--scenario"), scenario});
        SRun run;
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished(5000);
            return run;
        }
        run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
        run.lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QFile log(logPath);
        if (log.open(QIODevice::ReadOnly)) run.log = log.readAll();
        return run;
    }

    // Counts by prefix, so the caller picks the separator: "BOX " with its space does not match
    // the closing "BOXES=1" line.
    static int countLines(const QStringList& lines, const QString& prefix)
    {
        int n = 0;
        for (const QString& line : lines) n += line.startsWith(prefix);
        return n;
    }

private slots:
    void fatalOnWorkerThreads()
    {
        const SRun run = runChild(QStringLiteral("worker"));
        QCOMPARE(run.exitCode, 1);
        const QStringList& out = run.lines;
        QVERIFY2(out.contains(QStringLiteral("BOXES=1")), qPrintable(out.join(QLatin1Char('\n'))));
        QCOMPARE(countLines(out, QStringLiteral("BOX ")), 1);
        // first() is valid because the count of BOX lines was just checked to be 1.
        const QString box = out.filter(QStringLiteral("BOX ")).first();
        QVERIFY2(box.contains(QStringLiteral("text=disk on fire|The application will now exit.")), qPrintable(box));
        QVERIFY(box.startsWith(QStringLiteral("BOX %1 ").arg(int(QMessageBox::Critical))));
        // Told to stop before the box shows.
        QVERIFY(out.indexOf(QStringLiteral("STOPPED")) >= 0);
        QVERIFY(out.indexOf(QStringLiteral("STOPPED")) < out.indexOf(box));
        QCOMPARE(countLines(out, QStringLiteral("STOPPED")), 1);
        // The blocked callers come back only after the box was closed.
        QVERIFY(out.contains(QStringLiteral("FIRST-RETURNED dismissed=1")));
        QVERIFY(out.contains(QStringLiteral("SECOND-RETURNED dismissed=1")));
        QVERIFY(out.contains(QStringLiteral("FATAL-BEFORE=0")));
        QVERIFY(out.contains(QStringLiteral("FATAL-AFTER=1")));
        QCOMPARE(run.log.count("A fatal error has occurred, handled in the error handler: disk on fire"), 1);
        for (const QByteArray& entry : run.log.split('\n')) {
            if (entry.contains("disk on fire")) QVERIFY2(entry.toLower().contains("] [fatal] "), entry.constData());
        }
        // The second error is dropped entirely: it gets neither a box nor a log entry.
        QVERIFY(!run.log.contains("second failure"));
    }

    void fatalOnTheMainThread()
    {
        const SRun run = runChild(QStringLiteral("main"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.lines.contains(QStringLiteral("BOXES=1")), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QVERIFY(!run.lines.contains(QStringLiteral("AFTER-FATAL")));
        QVERIFY(run.lines.contains(QStringLiteral("SECOND-RETURNED")));
        QCOMPARE(run.log.count("A fatal error has occurred, handled in the error handler: table mismatch"), 1);
        QVERIFY(!run.log.contains("second failure"));
    }

    void fatalBeforeTheEventLoop()
    {
        const SRun run = runChild(QStringLiteral("early"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.lines.contains(QStringLiteral("BOXES=1")), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QVERIFY(!run.lines.contains(QStringLiteral("AFTER-FATAL")));
        QVERIFY(!run.lines.contains(QStringLiteral("STOPPED")));   // the manager was gone
        QCOMPARE(run.log.count("A fatal error has occurred, handled in the error handler: cannot create directory"), 1);
    }

    // Runs in the parent process itself, since warnings don't end the program. Both calls must
    // return before any box can be shown; the boxes appear once the main thread handles events
    // again.
    void warningFromWorkerThreadReturnsAtOnce()
    {
        const QString logPath = m_dir.filePath(QStringLiteral("warning.log"));
        setLogFile(logPath);
        CErrorHandler handler;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            handler.warning(QStringLiteral("first warning"));
            handler.warning(QStringLiteral("second warning"));
        }));
        worker->start();
        // The main thread does not run its event loop while it waits here: a
        // warning that waited for its box, or for the main thread at all,
        // would never return.
        QVERIFY(worker->wait(30000));

        QList<QMessageBox*> boxes;
        // The macro evaluates the expression repeatedly and handles events in between. Each
        // evaluation refills boxes, so after success it holds exactly the two boxes that were
        // counted.
        QTRY_COMPARE_WITH_TIMEOUT(
            (boxes = [] {
                QList<QMessageBox*> found;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) found << box;
                return found;
            }()).size(),
            2, 5000);
        for (QMessageBox* box : boxes) {
            QCOMPARE(box->thread(), QCoreApplication::instance()->thread());
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->windowTitle(), QStringLiteral("Pendulo"));
            // open() makes it window-modal; without a parent that blocks no other window.
            QVERIFY(!box->parentWidget());
            QVERIFY(box->windowModality() != Qt::ApplicationModal);
            QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
            QVERIFY(!(box->windowFlags() & Qt::WindowContextHelpButtonHint));
            QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
        }
        QVERIFY(!handler.hasFatalError());
        // Turns null when the box is deleted, which a raw pointer could not show. The order of
        // top-level widgets is not fixed, so this need not be the box of the first warning.
        QPointer<QMessageBox> first = boxes.first();
        first->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 5000);   // deletes itself when closed
        boxes.last()->close();
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("A warning raised in the error handler: first warning"));
        QVERIFY(text.contains("A warning raised in the error handler: second warning"));
    }
};

// A main of its own instead of QTEST_MAIN: the child must branch off before any application object
// exists, and both paths need a CApplication.
int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--scenario") == 0) {
        // Only the program name is passed on, so the application object does not see the scenario
        // arguments.
        int childArgc = 1;
        return runScenario(argv[2], childArgc, argv);
    }
    CApplication app(QStringLiteral("PENDULO_ERROR_HANDLER_TEST_PARENT"), argc, argv);
    TestErrorHandler test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_error_handler.moc"
