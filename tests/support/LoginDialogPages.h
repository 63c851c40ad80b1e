#pragma once
// Which page the login dialog of a pendulo process under test shows, seen
// from outside: the sign-in page or the re-login page that says the session
// has expired. Both are drawn by the same dialog built here with the
// program's look, and the window's pixels compared with them above the
// sign-in page's address edit. Link pn_user, pn_login_dialog and
// pn_resources.
#include "support/LoginDialogMeasure.h"

namespace PN::Test {

enum class ELoginPage { Unknown, SignIn, SessionExpired };

inline const char* loginPageName(ELoginPage page)
{
    switch (page) {
    case ELoginPage::SignIn:
        return "the sign-in page";
    case ELoginPage::SessionExpired:
        return "the page \"Your session has expired\"";
    case ELoginPage::Unknown:
        break;
    }
    return "neither page";
}

class LoginDialogPages
{
public:
    // Draws both pages on the dialog built here (QVERIFY: call it from a
    // test function).
    void measure()
    {
        measureLoginDialog(0, [this](CLoginDialog& login) {
            // The sign-in page's logo there, the re-login page's smaller logo
            // and its clock: nothing that an address typed or the keyboard
            // focus changes.
            const auto* email = login.findChild<QWidget*>(QStringLiteral("m_regularEmail"));
            QVERIFY(email && email->isVisible());
            m_area = QRect(0, 0, LoginDialogSize.width(), email->mapTo(&login, QPoint(0, 0)).y());
            m_signIn = drawn(login);
            login.setReloginReason(2);
            m_expired = drawn(login);
        });
        QVERIFY(ProgramWindows::difference(m_signIn, m_expired) > 2 * Tolerance);
    }

    // The page the window shows now; Unknown while it shows neither (not
    // drawn yet, or drawn otherwise).
    ELoginPage shown(const SProgramWindow& window) const
    {
        const QImage area = ProgramWindows::grab(window, m_area);
        if (ProgramWindows::difference(area, m_signIn) < Tolerance)
            return ELoginPage::SignIn;
        if (ProgramWindows::difference(area, m_expired) < Tolerance)
            return ELoginPage::SessionExpired;
        return ELoginPage::Unknown;
    }

    // Waits until the window shows one of the two pages.
    ELoginPage waitForPage(const SProgramWindow& window, int timeoutMs = 30000) const
    {
        ELoginPage page = ELoginPage::Unknown;
        if (!QTest::qWaitFor([&] { return (page = shown(window)) != ELoginPage::Unknown; }, timeoutMs)) {
            const QImage area = ProgramWindows::grab(window, m_area);
            qWarning("the login window shows neither page: difference %.2f to the sign-in page, %.2f to the "
                     "session-expired page",
                     ProgramWindows::difference(area, m_signIn), ProgramWindows::difference(area, m_expired));
        }
        return page;
    }

private:
    // Mean difference per channel that still counts as the same picture.
    static constexpr double Tolerance = 2.0;

    QImage drawn(QWidget& login) const
    {
        QApplication::processEvents();
        return login.grab(m_area).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QRect m_area;
    QImage m_signIn;
    QImage m_expired;
};

} // namespace PN::Test
