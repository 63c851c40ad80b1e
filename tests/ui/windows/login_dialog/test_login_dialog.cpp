// The login dialog through its real widgets, with the real CUser against the
// fake API server.
#include "core/server/CGetUserRequest.h"
#include "core/settings/SettingIds.h"
#include "support/LogCapture.h"
#include "support/RecordingUsageTracker.h"
#include "support/UserFixture.h"
#include "support/XdgOpenStub.h"
#include "ui/config/UiConfig.h"
#include "ui/widgets/CLoginLineEdit.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/login_dialog/CLoginDialog.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QUrlQuery>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void signInNeedsBothFieldsAndReturnMoves();
    void loginOutcomes_data();
    void loginOutcomes();
    void rememberMeAndLinks();
    void reloginSendsTheFullAddress();
    void signInLeavesNoPasswordBehind_data();
    void signInLeavesNoPasswordBehind();
    void windowShownAfterSignOutShowsNoOldMessage_data();
    void windowShownAfterSignOutShowsNoOldMessage();

private:
    // Pixels of the palette's green family in what the widget shows.
    static int greenPixels(QWidget* widget)
    {
        const QImage image = widget->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.green() > c.red() + 40 && c.green() > c.blue() + 20 ? 1 : 0;
            }
        return count;
    }
    QLineEdit* edit(const char* name)
    {
        return m_dialog->findChild<CLoginLineEdit*>(QLatin1StringView(name))->findChild<QLineEdit*>();
    }
    QPushButton* button(const char* name) { return m_dialog->findChild<QPushButton*>(QLatin1StringView(name)); }
    CNotificationPanel* panel()
    {
        return dynamic_cast<CNotificationPanel*>(m_dialog->findChild<QFrame*>(QStringLiteral("CNotificationPanel")));
    }
    QStringList shownErrors()
    {
        // The panel slides down over the page while it shows a message.
        if (!panel() || panel()->height() == 0 || panel()->y() < 0)
            return {};
        return {panel()->c_message->text()};
    }
    // The message shown, or on its way in or out; empty for none.
    QString raisedError()
    {
        if (panel() && panel()->animationGroup()->state() == QAbstractAnimation::Running)
            return panel()->c_message->text();
        return shownErrors().value(0);
    }
    QString sentEmail()
    {
        const auto posts = m_fixture->server.requests("POST", QStringLiteral("/sessions"));
        if (posts.isEmpty())
            return {};
        const auto& post = posts.last();
        return post.hasFormValue(QStringLiteral("email"))
            ? post.formValue(QStringLiteral("email"))
            : QJsonDocument::fromJson(post.body).object().value(QStringLiteral("email")).toString();
    }
    bool busy() { return !m_dialog->findChild<QFrame*>(QStringLiteral("root"))->isEnabled(); }
    // Signs out and shows the window again, as the GUI manager does then.
    void signOutAndShow()
    {
        m_fixture->user->logout();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->user->isAuthenticated() && !m_fixture->user->isLogoutInProgress(), 20000);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    }

    std::unique_ptr<UserFixture> m_fixture;
    std::shared_ptr<RecordingUsageTracker> m_tracker;
    CLoginDialog* m_dialog = nullptr;
};

void TestLoginDialog::init()
{
    m_fixture = std::make_unique<UserFixture>();
    m_fixture->backend.addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    m_fixture->createUser();
    m_tracker = std::make_shared<RecordingUsageTracker>();
    m_dialog = new CLoginDialog(CLoginDialog::Deps(m_fixture->user, m_fixture->settings,
                                                   m_fixture->communicator, m_tracker));
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    m_dialog->activateWindow();
    QTRY_VERIFY(m_dialog->isActiveWindow());
}

void TestLoginDialog::cleanup()
{
    delete m_dialog;
    m_dialog = nullptr;
    m_fixture.reset();
}

void TestLoginDialog::signInNeedsBothFieldsAndReturnMoves()
{
    QPushButton* signIn = button("c_signIn");
    QTRY_VERIFY(edit("m_regularEmail")->hasFocus());
    QVERIFY(!signIn->isEnabled());
    QTest::keyClicks(edit("m_regularEmail"), QStringLiteral("ann@example.com"));
    QVERIFY(!signIn->isEnabled());
    // Return in the e-mail moves to the password; Return there with an empty password does nothing.
    QTest::keyClick(edit("m_regularEmail"), Qt::Key_Return);
    QTRY_VERIFY(edit("m_regularPassword")->hasFocus());
    QTest::keyClick(edit("m_regularPassword"), Qt::Key_Return);
    QVERIFY(m_fixture->server.requests("POST", QStringLiteral("/sessions")).isEmpty());

    QTest::keyClicks(edit("m_regularPassword"), QStringLiteral("secret"));
    QVERIFY(signIn->isEnabled());
    QSignalSpy signedIn(m_fixture->user.get(), &CUser::signedIn);
    LogCapture log;
    QTest::keyClick(edit("m_regularPassword"), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(signedIn.size(), 1, 20000);
    QCOMPARE(sentEmail(), QStringLiteral("ann@example.com"));
    // Signed in by the keyboard: no button event.
    QVERIFY(!m_tracker->events.contains(QStringLiteral("Button/Sign In")));
    QTRY_VERIFY(!m_dialog->QWidget::isVisible());
    // One sign-in, one close.
    QCOMPARE(log.count(QStringLiteral("Closing login dialog")), 1);

    // Closed from the title bar (its close event) it is logged once as well.
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    log.clear();
    QVERIFY(m_dialog->QWidget::close());
    QVERIFY(!m_dialog->QWidget::isVisible());
    QCOMPARE(log.count(QStringLiteral("Closing login dialog")), 1);
}

void TestLoginDialog::loginOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("shown");

    QTest::newRow("401") << 401 << QByteArray("{}") << true << QStringLiteral("Invalid e-mail or password");
    QTest::newRow("500") << 500 << QByteArray("{}") << true << QStringLiteral("Server error");
    QTest::newRow("403") << 403 << QByteArray("{}") << true << QString();
    QTest::newRow("no answer") << 0 << QByteArray() << false << QString();
    QTest::newRow("server message") << 401 << QByteArray(R"({"message":"Your account is locked"})") << true
                                    << QStringLiteral("Your account is locked");
}

void TestLoginDialog::loginOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answer);
    QFETCH(QString, shown);

    m_fixture->server.setReply("POST", QStringLiteral("/sessions"),
                               answer ? SScriptedReply::respond(status, body) : SScriptedReply::dropConnection());
    QTest::keyClicks(edit("m_regularEmail"), QStringLiteral("ann@example.com"));
    QTest::keyClicks(edit("m_regularPassword"), QStringLiteral("wrong"));
    QTest::mouseClick(button("c_signIn"), Qt::LeftButton);
    QVERIFY(m_tracker->events.contains(QStringLiteral("Button/Sign In")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->user->isAuthenticationInProgress(), 30000);
    QTRY_VERIFY(!busy());
    QCOMPARE(m_dialog->findChild<QProgressBar*>()->value(), 0);
    if (shown.isEmpty())
        QVERIFY(shownErrors().isEmpty());
    else
        QTRY_COMPARE(shownErrors(), QStringList{shown});
    // The strip speaks in the windows' font, not the desktop's.
    if (!shown.isEmpty()) {
        QCOMPARE(QFontInfo(panel()->c_message->font()).family(), QStringLiteral("Roboto"));
    }
    // The password can be retyped at once.
    QTRY_VERIFY(edit("m_regularPassword")->hasFocus());
    QVERIFY(!m_fixture->user->isAuthenticated());
}

void TestLoginDialog::rememberMeAndLinks()
{
    XdgOpenStub browser;
    auto* rememberMe = m_dialog->findChild<QCheckBox*>(QStringLiteral("c_rememberMe"));
    QVERIFY(rememberMe->isChecked());
    QTest::mouseClick(rememberMe, Qt::LeftButton, {}, QPoint(8, rememberMe->height() / 2));
    QCOMPARE(m_fixture->settings->setting(Settings::RememberMe)->value().toBool(), false);
    QCOMPARE(m_tracker->events, QStringList{QStringLiteral("Checkbox/Remember Me")});
    // The box shows the setting when the program changes it (a keyring that
    // kept a signed-out session's token turns it off).
    m_fixture->settings->setting(Settings::RememberMe)->setValue(true);
    QVERIFY(rememberMe->isChecked());
    m_fixture->settings->setting(Settings::RememberMe)->setValue(false);
    QVERIFY(!rememberMe->isChecked());

    QTest::mouseClick(m_dialog->findChild<QLabel*>(QStringLiteral("c_signUp")), Qt::LeftButton);
    const QString email = QStringLiteral("a+b&x=1@example.com");
    edit("m_regularEmail")->setText(email);
    QTest::mouseClick(m_dialog->findChild<QLabel*>(QStringLiteral("c_lostPassword")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(browser.openedUrls().size(), 2, 15000);
    QCOMPARE(browser.openedUrls().at(0),
             PN::Ui::Config::webAppUrl() + QStringLiteral("/signup?as=freelancer&uiSource=Desktop%20Client"));
    const QUrl lost(browser.openedUrls().at(1));
    QCOMPARE(lost.toString(QUrl::RemoveQuery), PN::Ui::Config::webAppUrl() + QStringLiteral("/lost"));
    // The whole address arrives as the one "email" value, "+" included.
    QVERIFY(browser.openedUrls().at(1).contains(QStringLiteral("%2B")));
    const QUrlQuery query(lost);
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
    QCOMPARE(query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), email);
    QCOMPARE(m_tracker->events.mid(1),
             (QStringList{QStringLiteral("Button/Sign Up Label"), QStringLiteral("Button/Lost Password")}));
}

void TestLoginDialog::reloginSendsTheFullAddress()
{
    const QString longEmail = QStringLiteral("a.very.long.mailbox.name.for.testing.x@subdomain.example.com");
    QCOMPARE(longEmail.size(), 60);
    m_fixture->backend.addUser(longEmail, QStringLiteral("pw"));
    QVERIFY(m_fixture->signIn(longEmail, QStringLiteral("pw")));
    m_fixture->user->logout();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->user->isAuthenticated() && !m_fixture->user->isLogoutInProgress(), 20000);
    m_fixture->server.clearRequests();

    m_dialog->show();
    m_dialog->setReloginReason(2);
    auto* explanation = m_dialog->findChild<QLabel*>(QStringLiteral("c_explanationMessage"));
    QTRY_VERIFY(explanation->isVisible());
    QVERIFY(explanation->text().contains(QStringLiteral("Your session has expired.")));
    // An expired session is no success: no green tick (which says the connection is back).
    auto* decoration = m_dialog->findChild<QWidget*>(QStringLiteral("c_reloginDecoration"));
    QVERIFY(decoration);
    QCOMPARE(greenPixels(decoration), 0);
    m_dialog->setReloginReason(1);
    QVERIFY(greenPixels(decoration) > 100);
    m_dialog->setReloginReason(2);
    const QString shown = edit("c_email")->text();
    QVERIFY(shown != longEmail);
    QVERIFY(shown.endsWith(QChar(0x2026)));

    QVERIFY(!button("c_signin")->isEnabled());
    QTest::keyClicks(edit("c_password"), QStringLiteral("pw"));
    QVERIFY(button("c_signin")->isEnabled());
    QSignalSpy signedIn(m_fixture->user.get(), &CUser::signedIn);
    QTest::mouseClick(button("c_signin"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(signedIn.size(), 1, 20000);
    QCOMPARE(sentEmail(), longEmail);
    // Signing in closed the dialog and brought the regular page back.
    QCOMPARE(m_dialog->reloginReason(), 0);
    QTRY_VERIFY(!explanation->isVisible());
}

void TestLoginDialog::signInLeavesNoPasswordBehind_data()
{
    QTest::addColumn<bool>("relogin");
    QTest::newRow("regular page") << false;
    QTest::newRow("re-login page") << true;
}

// The password typed for a sign-in goes with it: neither page's edit keeps it
// (nor its undo history), so the window shown after the sign-out has nothing
// that Return or "Sign In" could send again.
void TestLoginDialog::signInLeavesNoPasswordBehind()
{
    QFETCH(bool, relogin);
    const QString ann = QStringLiteral("ann@example.com");
    QLineEdit* password = edit("m_regularPassword");
    QTest::keyClicks(edit("m_regularEmail"), ann);
    if (relogin) {
        // A session of Ann's before, so that the re-login page offers her address.
        QVERIFY(m_fixture->signIn(ann, QStringLiteral("secret")));
        signOutAndShow();
        m_dialog->setReloginReason(2);
        password = edit("c_password");
        QTRY_VERIFY(password->isVisible());
    }
    QTest::keyClicks(password, QStringLiteral("secret"));
    QSignalSpy signedIn(m_fixture->user.get(), &CUser::signedIn);
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(signedIn.size(), 1, 20000);
    QTRY_VERIFY(!m_dialog->QWidget::isVisible());

    int passwordEdits = 0;
    for (const char* name : {"m_regularPassword", "c_password"}) {
        auto* field = m_dialog->findChild<CLoginLineEdit*>(QLatin1StringView(name));
        if (!field)
            continue;
        ++passwordEdits;
        QLineEdit* line = field->findChild<QLineEdit*>();
        QVERIFY2(line->text().isEmpty(), name);
        // Undo is off while the text is hidden; shown, it must bring nothing back.
        line->setEchoMode(QLineEdit::Normal);
        line->undo();
        QVERIFY2(line->text().isEmpty(), name);
        line->setEchoMode(QLineEdit::Password);
    }
    QCOMPARE(passwordEdits, relogin ? 2 : 1);

    const qsizetype posts = m_fixture->server.requests("POST", QStringLiteral("/sessions")).size();
    signOutAndShow();
    // The regular page, with the address kept and no password.
    QCOMPARE(edit("m_regularEmail")->text(), ann);
    QVERIFY(edit("m_regularPassword")->isVisible());
    QVERIFY(edit("m_regularPassword")->text().isEmpty());
    QVERIFY(!button("c_signIn")->isEnabled());
    QTest::keyClick(edit("m_regularPassword"), Qt::Key_Return);
    // A sign-in would be under way at once.
    QVERIFY(!m_fixture->user->isAuthenticationInProgress());
    QCOMPARE(m_fixture->server.requests("POST", QStringLiteral("/sessions")).size(), posts);
}

void TestLoginDialog::windowShownAfterSignOutShowsNoOldMessage_data()
{
    QTest::addColumn<bool>("typedSignIn");
    QTest::newRow("after a typed sign-in") << true;
    QTest::newRow("after a failed user-info request while signed in") << false;
}

// The strip speaks of the window's present use only: a sign-in that succeeded
// shows no error, and what a request of the session raised while the window
// was hidden (a sync's user-info request refused with 500) is not shown when
// the window comes back after the sign-out.
void TestLoginDialog::windowShownAfterSignOutShowsNoOldMessage()
{
    QFETCH(bool, typedSignIn);
    const QString ann = QStringLiteral("ann@example.com");
    if (typedSignIn) {
        // What the window shows once it has taken the sign-in's answer.
        QString shownAtAnswer = QStringLiteral("(no answer)");
        QObject context;
        connect(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished, &context,
                [&](uint, const std::shared_ptr<const PN::Server::Request::SApiRequestResult>& result) {
                    if (result && result->requestType == PN::Server::Request::Login)
                        shownAtAnswer = raisedError();
                });
        QTest::keyClicks(edit("m_regularEmail"), ann);
        QTest::keyClicks(edit("m_regularPassword"), QStringLiteral("secret"));
        QSignalSpy signedIn(m_fixture->user.get(), &CUser::signedIn);
        QTest::keyClick(edit("m_regularPassword"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.size(), 1, 20000);
        QCOMPARE(shownAtAnswer, QString());
    } else {
        QVERIFY(m_fixture->signIn(ann, QStringLiteral("secret")));
        QTRY_VERIFY(!m_dialog->QWidget::isVisible());
        m_fixture->server.setReply("GET", QStringLiteral("/users/me"), SScriptedReply::respond(500, "{}"));
        bool refused = false;
        QObject context;
        connect(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished, &context,
                [&](uint, const std::shared_ptr<const PN::Server::Request::SApiRequestResult>& result) {
                    refused = refused
                        || (result && result->requestType == PN::Server::Request::GetUser && result->responseCode == 500);
                });
        // As the "Force sync" command asks.
        m_fixture->communicator->sendRequest(new CGetUserRequest, 40000);
        QTRY_VERIFY_WITH_TIMEOUT(refused, 20000);
        QVERIFY(m_fixture->user->isAuthenticated());
    }
    signOutAndShow();
    QCOMPARE(raisedError(), QString());
}

QTEST_MAIN(TestLoginDialog)
#include "test_login_dialog.moc"
