// The GUI root's keyring notice at the start on a desktop without a Secret
// Service (the test's bus has none): a remembered user is told why the
// remembered sign-in was not used in the sign-in window the user sees, also
// when the server's going and coming exchanges that window.
#include "ui/windows/CGuiManager.h"

#include "GuiManagerTestSupport.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/login_dialog/CLoginDialog.h"
#include "ui/windows/login_dialog/COfflineLoginDialog.h"

#include <QTest>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

namespace {

const QString kNoKeyring = QStringLiteral("No keyring answered, so the remembered sign-in was not used.");

} // namespace

class TestGuiKeyringNotice : public QObject
{
    Q_OBJECT

private slots:
    void noticeIsShownInEachSignInWindow();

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

QTEST_MAIN(TestGuiKeyringNotice)
#include "test_gui_keyring_notice.moc"
