// Quitting the real program from its tray menu: a StatusNotifierWatcher on the
// test's bus clicks "Quit Pendulo" over D-Bus, and the question the program
// asks while it tracks is answered with real key presses (xdotool) on the
// test's own X server. The program signs in with a remembered token against
// the fake API server.
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "core/settings/SettingIds.h"
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/ProgramWindows.h"
#include "support/SecretsLoaded.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

namespace {

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// The visible X windows titled "Pendulo" (the program's windows and its boxes).
QSet<QString> programWindows()
{
    const QStringList ids =
        ProgramWindows::search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Pendulo$")});
    return QSet<QString>(ids.begin(), ids.end());
}

} // namespace

class TestGuiQuit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quitWhileTrackingAsks();
    void quitWithoutTrackingEndsAtOnce();
    void ctrlQInTestModeQuitsAtOnce();

private:
    // A program signed in with a remembered token and its tray item registered;
    // in the developers' test mode when testMode is set.
    void startSignedIn(CProgramRunner& runner, bool testMode = false);
    // Clicks Apollo in the tray menu and waits until the program tracks it.
    void startTracking(CProgramRunner& runner)
    {
        const auto apollo = menuEntry(QStringLiteral("Apollo"));
        QVERIFY(apollo);
        QVERIFY(m_watcher->click(apollo->id));
        QVERIFY(runner.waitForLog(QStringLiteral("Tracking started (project id: %1)").arg(m_projectId).toUtf8(),
                                  30000));
    }
    // Presses Ctrl+Q in a window of the program (the shortcut is the
    // application's); box is the window that opened for it within waitMs.
    bool pressCtrlQ(QString& box, int waitMs)
    {
        const QSet<QString> before = programWindows();
        if (before.isEmpty() || !answer(*before.begin(), {QStringLiteral("key"), QStringLiteral("ctrl+q")}))
            return false;
        box = newWindow(before, waitMs);
        return true;
    }
    static QString newWindow(const QSet<QString>& before, int waitMs)
    {
        QString added;
        (void)QTest::qWaitFor([&] {
            const QSet<QString> now = programWindows() - before;
            if (!now.isEmpty())
                added = *now.begin();
            return !added.isEmpty();
        }, waitMs);
        return added;
    }
    QByteArray log(const CProgramRunner& runner)
    {
        QFile file(runner.logFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::optional<DBusMenuEntry> menuEntry(const QString& label)
    {
        std::optional<DBusMenuEntry> found;
        (void)QTest::qWaitFor([&] {
            if (const auto menu = m_watcher->menu()) {
                for (const DBusMenuEntry& entry : *menu)
                    if (entry.label() == label && entry.isVisible() && entry.isEnabled())
                        found = entry;
            }
            return found.has_value();
        }, 30000);
        return found;
    }
    // Clicks "Quit Pendulo" and returns the window that opened for it, if any
    // opened within waitMs.
    QString quitAndWaitForBox(int waitMs)
    {
        const QSet<QString> before = programWindows();
        const auto quit = menuEntry(QStringLiteral("Quit Pendulo"));
        if (!quit || !m_watcher->click(quit->id))
            return QString();
        return newWindow(before, waitMs);
    }
    // Gives the box the keyboard focus and presses keys on it.
    bool answer(const QString& box, const QStringList& keys)
    {
        return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box}) && xdotool(keys);
    }

    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
    std::unique_ptr<FakeStatusNotifierWatcher> m_watcher;
    int m_userId = 0;
    int m_projectId = 0;
};

void TestGuiQuit::initTestCase()
{
    QVERIFY(m_server.start());
    m_backend = std::make_unique<FakeApiBackend>(&m_server);
    m_userId = m_backend->addUser(QStringLiteral("ada@example.org"), QStringLiteral("pw-1"));
    m_projectId = m_backend->addProject(QStringLiteral("Apollo"), m_userId);
}

void TestGuiQuit::startSignedIn(CProgramRunner& runner, bool testMode)
{
    if (testMode)
        runner.setEnvironment(QStringLiteral("PN_TEENAGE_MUTANT_NINJA_TRACKER"), QStringLiteral("1"));
    runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
    runner.setEnvironment(QStringLiteral("PN_BREAKPAD_URL"), QStringLiteral("http://127.0.0.1:9/api/1/minidump/"));
    const QString dir = testMode ? runner.tempDir() : runner.configDir() + QStringLiteral("/Pendulo");
    QVERIFY(QDir().mkpath(dir));
    {
        // The program's own settings file; the token goes to the test's Secret Service.
        CSettingList settings(dir + (testMode ? QStringLiteral("/custom-pendulo-settings.ini")
                                              : QStringLiteral("/settings.ini")));
        QVERIFY(loadSecretsAndWait(settings));
        settings.setting(Settings::ShowTour)->setValue(false);
        settings.setting(Settings::RememberMe)->setValue(true);
        settings.setting(Settings::RememberedAccessToken)->setValue(m_backend->issueToken(m_userId));
        settings.setting(Settings::ActivityDescriptionOnTrackingStart)->setValue(false);
        settings.setting(Settings::ActivityDescriptionOnTrackingEnd)->setValue(false);
    }
    // A watcher of its own: the item of an earlier run is gone.
    m_watcher.reset();
    m_watcher = std::make_unique<FakeStatusNotifierWatcher>();
    QVERIFY(m_watcher->start());
    QVERIFY(runner.start({}));
    QVERIFY(runner.waitForLog("Logged in, about to show main window", 60000));
    QVERIFY(m_watcher->waitForItem(30000));
}

void TestGuiQuit::quitWhileTrackingAsks()
{
    CProgramRunner runner;
    startSignedIn(runner);
    startTracking(runner);

    // Ctrl+Q in a window asks too; No (the default, Return) keeps the
    // program and the tracking.
    QString box;
    QVERIFY(pressCtrlQ(box, 30000));
    QVERIFY2(!box.isEmpty(), "no question while tracking");
    QVERIFY(answer(box, {QStringLiteral("key"), QStringLiteral("Return")}));
    QTRY_VERIFY_WITH_TIMEOUT(!programWindows().contains(box), 20000);
    QTest::qWait(500);
    QCOMPARE(runner.process()->state(), QProcess::Running);
    QVERIFY(!log(runner).contains("Tracking stopped"));
    QVERIFY(!log(runner).contains("The application is about to quit"));
    // The tray still offers to stop Apollo.
    const auto tracked = menuEntry(QStringLiteral("Apollo"));
    QVERIFY(tracked);
    QCOMPARE(tracked->iconName(), QStringLiteral("gtk-media-stop"));

    // Yes quits: tracking stops and the activity reaches the server.
    box = quitAndWaitForBox(30000);
    QVERIFY2(!box.isEmpty(), "no question at the second quit");
    const QDateTime answeredYes = QDateTime::currentDateTimeUtc();
    QVERIFY(answer(box, {QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("key"), QStringLiteral("y"),
                         QStringLiteral("keyup"), QStringLiteral("alt")}));
    const SProgramResult result = runner.finish(60000);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    const qsizetype quitAt = result.logText.indexOf("The application is about to quit");
    QVERIFY(quitAt >= 0);
    QVERIFY(result.logText.indexOf(QStringLiteral("Tracking stopped (project id: %1)").arg(m_projectId).toUtf8(), quitAt)
            > quitAt);
    // One activity on the server, ended at the quit, not before.
    int activities = 0;
    for (const SFakeActivity& activity : m_backend->activities()) {
        if (activity.projectId != m_projectId)
            continue;
        ++activities;
        const QDateTime end = QDateTime::fromString(FakeApiBackend::field(activity.lastUpdate, QStringLiteral("end_time")),
                                                    Qt::ISODate);
        QVERIFY2(end.isValid(), "the activity was never ended");
        QVERIFY(end.secsTo(answeredYes) <= 1);
    }
    QCOMPARE(activities, 1);
}

void TestGuiQuit::quitWithoutTrackingEndsAtOnce()
{
    CProgramRunner runner;
    startSignedIn(runner);
    // No question: the process ends without any key pressed.
    QVERIFY(quitAndWaitForBox(0).isEmpty());
    const SProgramResult result = runner.finish(60000);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.logText.contains("The application is about to quit"));
    QVERIFY(!result.logText.contains("Tracking stopped"));
}

void TestGuiQuit::ctrlQInTestModeQuitsAtOnce()
{
    CProgramRunner runner;
    startSignedIn(runner, true);
    startTracking(runner);
    // No question even while tracking: the process ends without another key.
    QString box;
    QVERIFY(pressCtrlQ(box, 0));
    const SProgramResult result = runner.finish(60000);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    const qsizetype quitAt = result.logText.indexOf("The application is about to quit");
    QVERIFY(quitAt >= 0);
    QVERIFY(result.logText.indexOf("Tracking stopped", quitAt) > quitAt);
}

QTEST_MAIN(TestGuiQuit)
#include "test_gui_quit.moc"
