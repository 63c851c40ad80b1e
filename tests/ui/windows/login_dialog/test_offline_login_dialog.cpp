// The offline login dialog with the real CUser: the remembered addresses from
// the real "users" table and the password check of the last online sign-in.
#include "../../../core/user/UserTestSupport.h"
#include "core/common/Helpers.h"
#include "support/RecordingUsageTracker.h"
#include "support/UserFixture.h"
#include "ui/widgets/CComboBox.h"
#include "ui/widgets/CLoginDropDownList.h"
#include "ui/widgets/CLoginLineEdit.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/login_dialog/COfflineLoginDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSvgWidget>

using namespace PN::Test;
using UserTest::execSql;

class TestOfflineLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsOnlyRecentAddresses();
    void allOldAddressesAreListed();
    void noAddressExplainsOnly();
    void refusalIsShown();
    void signsInWithThePasswordOfTheLastOnlineSignIn();

private:
    void writeUsers(const QList<QPair<QString, int>>& emailsAndDaysAgo)
    {
        const QString db = m_fixture->databasePath();
        QVERIFY(execSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS users (\"email\" TEXT PRIMARY KEY, \"logged\" TEXT)")));
        for (const auto& [email, days] : emailsAndDaysAgo)
            QVERIFY(execSql(db, QStringLiteral("INSERT INTO users VALUES ('%1', '%2')")
                                    .arg(email, Util::toIsoStringWithOffset(QDateTime::currentDateTime().addDays(-days)))));
    }
    void createDialog()
    {
        m_fixture->createUser();
        m_tracker = std::make_shared<RecordingUsageTracker>();
        m_dialog = new COfflineLoginDialog(COfflineLoginDialog::Deps(m_fixture->user, m_fixture->settings, m_tracker));
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
        m_dialog->activateWindow();
    }
    QStringList listed()
    {
        QStringList items;
        CComboBox* box = m_dialog->findChild<CLoginDropDownList*>()->comboBox();
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    QLineEdit* password() { return m_dialog->findChild<CLoginLineEdit*>()->findChild<QLineEdit*>(); }
    QPushButton* signIn() { return m_dialog->findChild<QPushButton*>(QStringLiteral("c_signInButton")); }
    QString description() { return m_dialog->findChild<QLabel*>(QStringLiteral("c_offlineDescription"))->text(); }
    QStringList shownErrors()
    {
        auto* panel = dynamic_cast<CNotificationPanel*>(m_dialog->findChild<QFrame*>(QStringLiteral("CNotificationPanel")));
        if (!panel || panel->height() == 0 || panel->y() < 0)
            return {};
        return {panel->c_message->text()};
    }

    std::unique_ptr<UserFixture> m_fixture;
    std::shared_ptr<RecordingUsageTracker> m_tracker;
    COfflineLoginDialog* m_dialog = nullptr;
};

void TestOfflineLoginDialog::init()
{
    m_fixture = std::make_unique<UserFixture>();
    m_fixture->availability->setAvailable(false);
}

void TestOfflineLoginDialog::cleanup()
{
    delete m_dialog;
    m_dialog = nullptr;
    m_fixture.reset();
}

void TestOfflineLoginDialog::listsOnlyRecentAddresses()
{
    writeUsers({{QStringLiteral("recent@x"), 10}, {QStringLiteral("old@x"), 200}});
    createDialog();
    QCOMPARE(listed(), QStringList{QStringLiteral("recent@x")});
    QVERIFY(description().contains(QStringLiteral("We can't detect an Internet connection!")));
    QVERIFY(m_dialog->findChild<CLoginDropDownList*>()->isVisible());
    QVERIFY(password()->isVisible());
    // The button waits for the password.
    QVERIFY(!signIn()->isEnabled());
    QTest::keyClicks(password(), QStringLiteral("x"));
    QVERIFY(signIn()->isEnabled());
}

void TestOfflineLoginDialog::allOldAddressesAreListed()
{
    writeUsers({{QStringLiteral("older@x"), 300}, {QStringLiteral("old@x"), 120}});
    createDialog();
    QCOMPARE(listed(), (QStringList{QStringLiteral("old@x"), QStringLiteral("older@x")}));
}

void TestOfflineLoginDialog::noAddressExplainsOnly()
{
    createDialog();
    QVERIFY(!m_dialog->findChild<CLoginDropDownList*>()->isVisible());
    QVERIFY(!password()->isVisible());
    QVERIFY(!signIn()->isVisible());
    const QString name = QCoreApplication::applicationName();
    QCOMPARE(description().count(name), 2);
    QVERIFY(description().contains(QStringLiteral("Welcome to %1!").arg(name)));
    QSvgWidget* stateIcon = nullptr;
    for (QSvgWidget* svg : m_dialog->findChildren<QSvgWidget*>(Qt::FindDirectChildrenOnly))
        if (svg->size() != QSize(136, 28))
            stateIcon = svg;
    QVERIFY(stateIcon);
    QCOMPARE(stateIcon->size(), QSize(203, 141));
    // The keyboard focus rests on something shown: not on the collapsed strip's button.
    QTRY_VERIFY(m_dialog->isActiveWindow());
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY2(focus->isVisible(), qPrintable(focus->objectName()));
    const QRect shown(focus->mapTo(m_dialog, QPoint(0, 0)), focus->size());
    QVERIFY2(m_dialog->rect().contains(shown), qPrintable(focus->objectName()));
}

void TestOfflineLoginDialog::refusalIsShown()
{
    // Remembered by an older version: no password check stored.
    writeUsers({{QStringLiteral("nohash@x"), 5}});
    createDialog();
    QTest::keyClicks(password(), QStringLiteral("anything"));
    QTest::mouseClick(signIn(), Qt::LeftButton);
    QCOMPARE(m_tracker->events, QStringList{QStringLiteral("Button/Offline Sign In")});
    QTRY_COMPARE(shownErrors().size(), 1);
    QVERIFY(shownErrors().first().contains(QStringLiteral("one online sign-in")));
    QVERIFY(!m_fixture->user->isAuthenticated());
    QVERIFY(m_dialog->QWidget::isVisible());
}

void TestOfflineLoginDialog::signsInWithThePasswordOfTheLastOnlineSignIn()
{
    m_fixture->availability->setAvailable(true);
    m_fixture->backend.addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    createDialog();
    QVERIFY(m_fixture->signIn(QStringLiteral("ann@example.com"), QStringLiteral("secret")));
    m_fixture->user->logout();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->user->isAuthenticated() && !m_fixture->user->isLogoutInProgress(), 20000);
    m_fixture->availability->setAvailable(false);

    // Shown again after the online sign-in: the address is listed first.
    m_dialog->show();
    m_dialog->activateWindow();
    QTRY_VERIFY(m_dialog->isActiveWindow());
    QCOMPARE(listed().value(0), QStringLiteral("ann@example.com"));
    QTest::keyClicks(password(), QStringLiteral("wrong"));
    QTest::keyClick(password(), Qt::Key_Return);
    QTRY_COMPARE(shownErrors().size(), 1);
    QVERIFY(password()->text().isEmpty());

    QSignalSpy signedIn(m_fixture->user.get(), &CUser::signedIn);
    QTest::keyClicks(password(), QStringLiteral("secret"));
    QTest::keyClick(password(), Qt::Key_Return);
    QTRY_COMPARE(signedIn.size(), 1);
    QVERIFY(m_fixture->user->isOffline());
    QTRY_VERIFY(!m_dialog->QWidget::isVisible());
    // The password went with its sign-in: the closed window does not keep it.
    QVERIFY(password()->text().isEmpty());
}

QTEST_MAIN(TestOfflineLoginDialog)
#include "test_offline_login_dialog.moc"
