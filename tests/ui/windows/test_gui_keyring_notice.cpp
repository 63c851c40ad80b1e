// The GUI root's keyring notices on a desktop without a Secret Service (the
// test's bus has none): at the start a remembered user is told why the
// remembered sign-in was not used in the sign-in window the user sees, also
// when the server's going and coming exchanges that window; a sign-out under
// Remember Me is told that no keyring is there to remember a sign-in.
#include "ui/windows/CGuiManager.h"

#include "GuiManagerTestSupport.h"
#include "core/settings/CSecretStoreThread.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/login_dialog/CLoginDialog.h"
#include "ui/windows/login_dialog/COfflineLoginDialog.h"

#include <QCheckBox>
#include <QTest>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

namespace {

const QString kNoKeyring = QStringLiteral("No keyring answered, so the remembered sign-in was not used.");
const QString kNoKeyringToRemember =
    QStringLiteral("No keyring is available, so your sign-in will not be remembered next time.");

} // namespace

class TestGuiKeyringNotice : public QObject
{
    Q_OBJECT

private slots:
    void noticeIsShownInEachSignInWindow();
    void signOutUnderRememberMe();

private:
    static QWidget* signInWindow(Gui& g)
    {
        CAbstractWindow* window = g.gui->windowManager()->window(WindowType::Login);
        return window && window->isVisible() ? window->widget() : nullptr;
    }
    // The text of the strip the window shows; empty when none is out.
    static QString notice(QWidget* window)
    {
        auto* panel = window ? dynamic_cast<CNotificationPanel*>(window->findChild<QFrame*>(
                                   QStringLiteral("CNotificationPanel")))
                             : nullptr;
        if (!panel || !panel->isVisible() || panel->height() == 0 || panel->y() < 0)
            return {};
        return panel->c_message->text();
    }
};

// The login dialog shows the notice; the server's ping fails a moment later
// and the offline dialog takes its place, then the server returns and a login
// dialog comes back: each shows the notice.
void TestGuiKeyringNotice::noticeIsShownInEachSignInWindow()
{
    Gui g;
    g.setting(Settings::ShowTour)->setValue(false);
    g.setting(Settings::RememberMe)->setValue(true);
    g.setting(Settings::RememberedEmail)->setValue(g.app.email);
    QCOMPARE(g.app.settings->secretReadStatus(Settings::RememberedAccessToken),
             CAbstractSecretStore::Status::Unavailable);
    g.create();
    g.gui->start(true);

    QWidget* login = signInWindow(g);
    QVERIFY(qobject_cast<CLoginDialog*>(login));
    QTRY_COMPARE(notice(login), kNoKeyring);

    g.serverDown();
    QTRY_VERIFY(qobject_cast<COfflineLoginDialog*>(signInWindow(g)));
    QTRY_COMPARE(notice(signInWindow(g)), kNoKeyring);

    g.serverUp();
    QTRY_VERIFY(qobject_cast<CLoginDialog*>(signInWindow(g)));
    QTRY_COMPARE(notice(signInWindow(g)), kNoKeyring);
}

// A sign-out while Remember Me is on and the store never took the session's
// token: its removal is not confirmed either, Remember Me goes off, and the
// sign-in window says so in the words of a desktop without a keyring (there
// is no keyring that failed to forget anything).
void TestGuiKeyringNotice::signOutUnderRememberMe()
{
    Gui g;
    g.setting(Settings::ShowTour)->setValue(false);
    g.create();
    g.gui->start(true);
    QTRY_VERIFY(qobject_cast<CLoginDialog*>(signInWindow(g)));
    // Without Remember Me the store's refusal of the sign-in's token is not
    // told; Remember Me comes on once that answer is in.
    g.app.signIn();
    QVERIFY(g.app.settings->secretStore()->waitForAnswers(10000));
    g.setting(Settings::RememberMe)->setValue(true);

    g.app.signOut();
    QTRY_VERIFY(qobject_cast<CLoginDialog*>(signInWindow(g)));
    QTRY_VERIFY(!notice(signInWindow(g)).isEmpty());
    QCOMPARE(notice(signInWindow(g)), kNoKeyringToRemember);
    auto* rememberMe = signInWindow(g)->findChild<QCheckBox*>(QStringLiteral("c_rememberMe"));
    QVERIFY(rememberMe);
    QVERIFY(!rememberMe->isChecked());
    QVERIFY(!g.setting(Settings::RememberMe)->value().toBool());
}

QTEST_MAIN(TestGuiKeyringNotice)
#include "test_gui_keyring_notice.moc"
