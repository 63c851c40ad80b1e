#pragma once
// The login dialog of a pendulo process under test, seen from outside: its
// size, where its re-login page has the password edit (measured on the same
// dialog built in the test with the program's fonts and style sheet), and
// keys typed into it once it holds the X focus. Link pn_user,
// pn_login_dialog and pn_resources.
#include "core/common/Helpers.h"
#include "support/RecordingUsageTracker.h"
#include "support/UserFixture.h"
#include "ui/widgets/CLoginLineEdit.h"
#include "ui/windows/ProgramWindows.h"
#include "ui/windows/login_dialog/CLoginDialog.h"

#include <QApplication>
#include <QFontDatabase>

#include <functional>

namespace PN::Test {

// The login dialog, on its sign-in and its re-login page alike.
inline const QSize LoginDialogSize(338, 433);

// The program's name, fonts and default style sheet in this process: the
// windows built here then look as the program's.
inline void loadProgramLook()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pendulo"));
    for (const char* font : {":/fonts/Roboto-Regular.ttf", ":/fonts/Roboto-Light.ttf", ":/fonts/Lato-Regular.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    qApp->setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/default.qss"))));
}

// Builds the login dialog here as the program does, on the page of this
// re-login reason (0: the sign-in page), shows it and hands it to measure.
inline void measureLoginDialog(int reloginReason, const std::function<void(CLoginDialog&)>& measure)
{
    loadProgramLook();
    UserFixture user;
    user.createUser();
    CLoginDialog login(
        CLoginDialog::Deps(user.user, user.settings, user.communicator, std::make_shared<RecordingUsageTracker>()));
    login.setReloginReason(reloginReason);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QCOMPARE(login.size(), LoginDialogSize);
    measure(login);
}

// The centre of the re-login page's password edit, in the dialog.
inline void measureReloginPassword(QPoint* point)
{
    measureLoginDialog(1, [point](CLoginDialog& login) {
        auto* password = login.findChild<CLoginLineEdit*>(QStringLiteral("c_password"));
        QVERIFY(password && password->isVisible());
        *point = password->mapTo(&login, password->rect().center());
    });
}

// Whether the window holds the X focus, waiting for it a while: keys sent
// while another window has it never reach the program.
inline bool hasXFocus(const SProgramWindow& window)
{
    if (QTest::qWaitFor([&window] { return ProgramWindows::focusedWindow() == window.id; }, 10000))
        return true;
    qWarning("the X focus is on window \"%s\", not on %s", qPrintable(ProgramWindows::focusedWindow()),
             qPrintable(window.id));
    return false;
}

// Types the text and Return into the window once it holds the X focus.
inline bool typeInto(const SProgramWindow& window, const QString& text)
{
    if (!hasXFocus(window))
        return false;
    ProgramWindows::type(text);
    ProgramWindows::keys({QStringLiteral("Return")});
    return true;
}

} // namespace PN::Test
