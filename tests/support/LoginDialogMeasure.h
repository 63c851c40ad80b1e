#pragma once
// The login dialog built in the test's process as the program builds it, with
// the program's look, to measure what the login dialog of a pendulo process
// under test shows: where its widgets are, how its pages look. Link pn_user,
// pn_login_dialog and pn_resources.
#include "support/ProgramLook.h"
#include "support/ProgramWindows.h"
#include "support/RecordingUsageTracker.h"
#include "support/UserFixture.h"
#include "ui/widgets/CLoginLineEdit.h"
#include "ui/windows/login_dialog/CLoginDialog.h"

#include <functional>

namespace PN::Test {

// Builds the dialog on the page of this re-login reason (0: the sign-in
// page), shows it and hands it to measure (QVERIFY: call it from a test
// function).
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

} // namespace PN::Test
