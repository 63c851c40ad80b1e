// The real program started as on a desktop with its own theme: KDE with a dark
// colour scheme, GNOME through Qt's built-in GNOME theme and through its GTK
// platform theme. Its windows keep their own light look, Return in the main
// window starts tracking whichever button holds the focus, and GTK starts
// without loading an OpenGL driver. The desktops' variables come from
// tests/support/desktop-themes/desktop-env.sh, as scripts/screenshots uses them.
#include "support/DesktopEnvironment.h"
#include "support/ProcessMemory.h"
#include "support/ProgramWindows.h"
#include "tracking/manager/TrackedProgram.h"

#include <QDir>
#include <QProcess>

#include <csignal>

using namespace PN::Test;

namespace {

bool setDesktop(CProgramRunner& runner, const QString& desktop)
{
    const auto variables = desktopEnvironment(desktop);
    for (const auto& [name, value] : variables)
        runner.setEnvironment(name, value);
    return !variables.isEmpty();
}

// The window as the X server shows it once four grabs in a row agree
// (painting has ended).
QImage settledPicture(const SProgramWindow& window)
{
    const QRect whole(QPoint(0, 0), window.geometry.size());
    QImage last = ProgramWindows::grab(window, whole);
    QImage now;
    int unchanged = 0;
    (void)QTest::qWaitFor([&] {
        now = ProgramWindows::grab(window, whole);
        unchanged = now == last ? unchanged + 1 : 0;
        last = now;
        return unchanged >= 3;
    }, 20000);
    return now;
}

} // namespace

class TestProgramDesktopThemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void preferencesKeepTheirLookUnderADarkKdeScheme();
    void returnInTheMainWindowTracksUnderGnome_data();
    void returnInTheMainWindowTracksUnderGnome();
    void gtkStartsWithoutOpenGlUnderTheGtkTheme();

private:
    // Preferences opened from the tray menu of a signed-out start.
    void photographPreferences(const QString& desktop, QImage& picture);

    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
};

void TestProgramDesktopThemes::initTestCase()
{
    QVERIFY(m_server.start());
    m_backend = std::make_unique<FakeApiBackend>(&m_server);
}

void TestProgramDesktopThemes::photographPreferences(const QString& desktop, QImage& picture)
{
    CProgramRunner runner;
    runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
    if (!desktop.isEmpty())
        QVERIFY(setDesktop(runner, desktop));
    {
        CSettingList settings(settingsFile(runner));
        settings.setting(PN::Core::Settings::ShowTour)->setValue(false);
    }
    FakeStatusNotifierWatcher watcher;
    QVERIFY(watcher.start());
    QVERIFY(runner.start({}));
    QVERIFY(runner.waitForLog("Showing login dialog", 30000));
    QVERIFY(watcher.waitForItem(30000));
    ProgramWindows windows(runner.processId());
    const SProgramWindow login = windows.waitFor(LoginDialogSize);
    QVERIFY(login.isValid());
    QVERIFY(clickTrayEntry(watcher, QStringLiteral("Preferences…")));
    const SProgramWindow preferences = windows.waitForNewAndFocus({login.id});
    QVERIFY(preferences.isValid());
    // Preferences list the cameras as they open; the program's main thread
    // answers the menu only after that listing ended and filled the window.
    QVERIFY(runner.waitForLog("Reading list of available cameras in the system", 30000));
    QVERIFY(watcher.menu().has_value());
    picture = settledPicture(preferences);
    runner.sendSignal(SIGTERM);
    QCOMPARE(runner.finish(20000).exitCode, 0);
}

void TestProgramDesktopThemes::preferencesKeepTheirLookUnderADarkKdeScheme()
{
    // Before the fix its tab names and check box labels were near-white on white.
    QImage plain, dark;
    photographPreferences({}, plain);
    if (QTest::currentTestFailed())
        return;
    photographPreferences(QStringLiteral("kde-dark"), dark);
    if (QTest::currentTestFailed())
        return;
    const int differing = ProgramWindows::differingPixels(plain, dark);
    if (differing > 0) {
        const QString dir = qEnvironmentVariable("PN_TEST_BINARY_DIR") + QStringLiteral("/test-pictures");
        QDir().mkpath(dir);
        const QString kept = dir + QStringLiteral("/preferences-%1.png");
        plain.save(kept.arg(QStringLiteral("plain")));
        dark.save(kept.arg(QStringLiteral("kde-dark")));
        qWarning("the pictures are in %s", qPrintable(kept.arg(QStringLiteral("*"))));
    }
    QCOMPARE(differing, 0);
}

void TestProgramDesktopThemes::returnInTheMainWindowTracksUnderGnome_data()
{
    QTest::addColumn<QString>("theme");
    // Qt's GNOME theme is built in; its GTK theme builds on it.
    QTest::newRow("built-in GNOME theme") << QStringLiteral("gnome");
    QTest::newRow("GTK theme") << QStringLiteral("gtk3");
}

void TestProgramDesktopThemes::returnInTheMainWindowTracksUnderGnome()
{
    QFETCH(QString, theme);
    TrackedProgram program;
    if (QTest::currentTestFailed())
        return;
    program.runner.setEnvironment(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    program.runner.setEnvironment(QStringLiteral("QT_QPA_PLATFORMTHEME"), theme);
    QVERIFY(program.runner.start({}));
    QVERIFY(program.runner.waitForLog("Logged in, about to show main window", 60000));
    ProgramWindows windows(program.runner.processId());
    const SProgramWindow main = windows.waitAndFocus(MainWindowSize);
    QVERIFY(main.isValid());
    QVERIFY(ProgramWindows::waitForXFocus(main));
    // The project list has come: a project is selected for the key to start.
    QVERIFY(program.runner.waitForLog("Project list received from the server", 30000));

    ProgramWindows::keys({QStringLiteral("Return")});
    QVERIFY(program.runner.waitForLog(
        QStringLiteral("Tracking started (project id: %1)").arg(program.projectId).toUtf8(), 30000));
    QVERIFY(!program.logText().contains("title: Create New Project"));
    QCOMPARE(program.quit().exitCode, 0);
}

void TestProgramDesktopThemes::gtkStartsWithoutOpenGlUnderTheGtkTheme()
{
    // GTK keeps its choice of OpenGL visuals on the root window once it has
    // probed the driver, and later GTK programs on that display skip the
    // probe: the display is made as new as a desktop session's first start.
    QCOMPARE(QProcess::execute(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"),
                                                          QStringLiteral("GDK_VISUALS")}),
             0);
    CProgramRunner runner;
    runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
    QVERIFY(setDesktop(runner, QStringLiteral("gnome-dark")));
    QVERIFY(runner.start({}));
    QVERIFY(runner.waitForLog("Showing tour dialog", 30000));
    QVERIFY(runner.waitForLog("First window shown", 30000));
    // The server's answer to the first availability check comes after the
    // window, and the tray icon's GTK start before it.
    QVERIFY(runner.waitForLog("Application is online", 30000));
    // The theme that starts GTK before the program could set anything is loaded.
    QCOMPARE(platformThemesMapped(runner.processId()).filter(QStringLiteral("libqgtk3")).size(), 1);
    QCOMPARE(graphicsLibrariesMapped(runner.processId()), QStringList());
    runner.sendSignal(SIGTERM);
    QCOMPARE(runner.finish(20000).exitCode, 0);
}

QTEST_MAIN(TestProgramDesktopThemes)
#include "test_program_desktop_themes.moc"
