// The real program signed in by typing the password on its login window, then
// signed out from the tray menu or the main window's icon, idle or while
// tracking: the login window that comes back keeps the address but not the
// password (Return there sends nothing), and shows no red strip that nobody
// caused at that moment.
#include "TrackedProgram.h"
#include "support/SignOutClick.h"

using namespace PN::Test;

namespace {

// TrackedProgram's user signs in with it.
const QString Password = QStringLiteral("pw");
const QString Sessions = QStringLiteral("/sessions");

enum class ESignOut { TrayMenu, MainWindowIcon };

// Pixels of a colour family in the window's rectangle.
int pixels(const SProgramWindow& window, QRect rect, bool (*matches)(QRgb))
{
    const QImage image = ProgramWindows::grab(window, rect);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += matches(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The logo's and the button's green: the window is drawn.
bool isGreen(QRgb c) { return qGreen(c) > qRed(c) + 60 && qGreen(c) > qBlue(c) + 30; }
// The error strip's red (#cf5050).
bool isRed(QRgb c) { return qRed(c) > 180 && qGreen(c) < 110 && qBlue(c) < 110; }

} // namespace

class TestProgramLoginAfterSignOut : public QObject
{
    Q_OBJECT

private slots:
    void signOutLeavesNeitherPasswordNorStrip_data()
    {
        QTest::addColumn<ESignOut>("way");
        QTest::addColumn<bool>("tracking");
        QTest::addColumn<bool>("failedSync");
        QTest::newRow("tray menu, idle") << ESignOut::TrayMenu << false << false;
        QTest::newRow("main window icon, idle") << ESignOut::MainWindowIcon << false << false;
        QTest::newRow("main window icon, while tracking") << ESignOut::MainWindowIcon << true << false;
        // The sync's user-info request fails while the login window is hidden.
        QTest::newRow("tray menu, idle, after a sync the server failed") << ESignOut::TrayMenu << false << true;
    }

    void signOutLeavesNeitherPasswordNorStrip()
    {
        QFETCH(ESignOut, way);
        QFETCH(bool, tracking);
        QFETCH(bool, failedSync);
        TrackedProgram program;
        // No remembered token: the start shows the login window.
        rememberSignIn(program.runner, QString(), false);
        QVERIFY(program.runner.start({}));
        const ProgramWindows windows(program.runner.processId());
        SProgramWindow login = windows.waitAndFocus(LoginDialogSize);
        QVERIFY2(login.isValid(), "the login window is not shown");
        QVERIFY(ProgramWindows::waitForXFocus(login));
        // The e-mail edit has the focus; Return moves on to the password.
        ProgramWindows::type(TrackedProgram::Email);
        ProgramWindows::keys({QStringLiteral("Return")});
        ProgramWindows::type(Password);
        ProgramWindows::keys({QStringLiteral("Return")});
        QVERIFY(program.runner.waitForLog("Logged in, about to show main window", 60000));
        QCOMPARE(program.server.requests("POST", Sessions).size(), 1);

        if (tracking || way == ESignOut::TrayMenu || failedSync)
            QVERIFY(program.watcher.waitForItem(30000));
        if (tracking) {
            QVERIFY(clickTrayEntry(program.watcher, TrackedProgram::Project));
            QVERIFY(program.runner.waitForLog(
                QStringLiteral("Tracking started (project id: %1)").arg(program.projectId).toUtf8(), 30000));
        }
        if (failedSync) {
            program.server.setReply("GET", QStringLiteral("/users/me"), SScriptedReply::respond(500, "{}"));
            QVERIFY(clickTrayEntry(program.watcher, QStringLiteral("Force sync")));
            QVERIFY(program.runner.waitForLog("Failed to log in (request id:", 30000));
        }

        if (way == ESignOut::TrayMenu) {
            QVERIFY(clickTrayEntry(program.watcher, QStringLiteral("Sign Out")));
        } else {
            // The first sign-in on a new database optimizes it under an overlay
            // that takes the window's clicks meanwhile; it is gone with this line.
            QVERIFY(program.runner.waitForLog("Database optimized in", 30000));
            const SProgramWindow mainWindow = windows.waitFor(MainWindowSize);
            QVERIFY2(mainWindow.isValid(), "the main window is not shown");
            clickSignOut(mainWindow);
        }
        QVERIFY(program.runner.waitForLog("Showing login dialog after logout", 30000));
        login = windows.waitAndFocus(LoginDialogSize);
        QVERIFY2(login.isValid(), "the login window is not shown after the sign-out");

        // Once it is drawn: the red at its top, where the strip slides down
        // (checked last: the refused password below brings a strip of its own).
        const QRect whole(QPoint(0, 0), LoginDialogSize);
        QTRY_VERIFY_WITH_TIMEOUT(pixels(login, whole, isGreen) > 100, 10000);
        const int red = pixels(login, QRect(0, 0, LoginDialogSize.width(), 67), isRed);

        // Return moves from the kept address to the password, where a second
        // Return must send nothing; what is typed there then is all it holds.
        QVERIFY(ProgramWindows::waitForXFocus(login));
        ProgramWindows::keys({QStringLiteral("Return"), QStringLiteral("Return"), QStringLiteral("End")});
        ProgramWindows::type(QStringLiteral("later"));
        ProgramWindows::keys({QStringLiteral("Return")});
        QVERIFY2(program.server.waitForRequests("POST", Sessions, 2, 30000), "the typed password was not sent");
        const SRecordedRequest sent = program.server.requests("POST", Sessions).at(1);
        QCOMPARE(sent.formValue(QStringLiteral("email")), TrackedProgram::Email);
        QVERIFY2(sent.formValue(QStringLiteral("password")) == QLatin1String("later"),
                 sent.formValue(QStringLiteral("password")) == Password
                     ? "Return sent the password of the earlier sign-in"
                     : "the password field held more than what was typed");
        QCOMPARE(program.logText().count("Logged in, about to show main window"), 1);
        QVERIFY2(red < 500, qPrintable(QStringLiteral("a red strip showed after the sign-out (%1 red pixels)").arg(red)));

        const SProgramResult result = program.quit();
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
    }
};

QTEST_MAIN(TestProgramLoginAfterSignOut)
#include "test_program_login_after_sign_out.moc"
