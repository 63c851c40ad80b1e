// The about window as the window manager builds it, on the real screen.
#include "core/common/Version.h"
#include "support/GuiFixture.h"
#include "support/XdgOpenStub.h"
#include "ui/config/UiConfig.h"
#include "ui/windows/CBasicWindowDelegate.h"
#include "ui/windows/CWindowManager_Lin.h"
#include "ui/windows/about_dialog/CAboutDialog.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QTest>

// Tests the about window through a real window manager instead of constructing the dialog
// directly. Each test creates its own Manager, which starts the services, builds the window
// manager on them and returns the dialog once shown. The tests then check the texts and logo,
// click the website link and close the window by keyboard.
class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void shownByTheManagerWithItsTexts();
    void websiteLinkOpensTheBrowser();
    void escapeCloses();
};

namespace {
// The members are declared in order of dependence: the manager comes last because it is built from
// the services and the delegate.
struct Manager
{
    Manager()
    {
        // The services must be started before their dependencies are handed to the window manager.
        app.start();
        manager = std::make_unique<CWindowManager_Lin>(app.windowManagerDeps(delegate));
    }
    ~Manager() { manager.reset(); }

    // Returns null when the manager has no window of this type or it is of another class, so
    // callers check the result before use.
    CAboutDialog* showAbout()
    {
        manager->showWindow(WindowType::About);
        return dynamic_cast<CAboutDialog*>(manager->window(WindowType::About));
    }

    PN::Test::GuiFixture app;
    std::shared_ptr<CBasicWindowDelegate> delegate = std::make_shared<CBasicWindowDelegate>();
    std::unique_ptr<CWindowManager_Lin> manager;
};
} // namespace

void TestAboutDialog::shownByTheManagerWithItsTexts()
{
    Manager m;
    CAboutDialog* about = m.showAbout();
    QVERIFY(about);
    QTRY_VERIFY(about->QWidget::isVisible());
    QCOMPARE(about->windowType(), WindowType::About);
    QVERIFY(about->windowTitle().isEmpty());
    // Fixed at the size the form had when first shown.
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QCOMPARE(about->findChild<QLabel*>(QStringLiteral("c_appName"))->text(), QStringLiteral("Pendulo"));
    QCOMPARE(about->findChild<QLabel*>(QStringLiteral("c_version"))->text(),
             QStringLiteral("Version %1 (%2)").arg(Util::shortVersion()).arg(Util::buildNumber()));
    QCOMPARE(about->findChild<QLabel*>(QStringLiteral("c_copyright"))->text(),
             QStringLiteral("\u00a9 %1 Pendulo").arg(QDate::currentDate().year()));

    const QPixmap logo = about->findChild<QLabel*>(QStringLiteral("c_logo"))->pixmap();
    QVERIFY(!logo.isNull());
    // The logo must fit a 55 by 55 box and touch it on at least one side: 55 by 40 passes, 40 by
    // 40 fails.
    QVERIFY(logo.width() <= 55 && logo.height() <= 55);
    QVERIFY(logo.width() == 55 || logo.height() == 55);

    // A second request shows the same window.
    QCOMPARE(m.showAbout(), about);
}

void TestAboutDialog::websiteLinkOpensTheBrowser()
{
    // Set up before the window exists, so it is in place by the time the link is clicked.
    PN::Test::XdgOpenStub browser;
    Manager m;
    CAboutDialog* about = m.showAbout();
    QVERIFY(about);
    auto* link = about->findChild<QLabel*>(QStringLiteral("c_websiteLink"));
    QTRY_VERIFY(link->isVisible());
    const QString url = PN::Ui::Config::websiteUrl();
    // The closing bracket and end tag in the pattern make sure the address is the visible link
    // text, not only its target.
    QVERIFY(link->text().contains(QStringLiteral(">%1</a>").arg(url)));
    QVERIFY(link->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    // Click on the middle of the link text.
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(browser.openedUrls(), QStringList{url}, 15000);
}

void TestAboutDialog::escapeCloses()
{
    Manager m;
    CAboutDialog* about = m.showAbout();
    QVERIFY(about);
    // The key is sent only once the window is on the screen, so the later check really sees it
    // disappear.
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QTest::keyClick(about, Qt::Key_Escape);
    QTRY_VERIFY(!about->QWidget::isVisible());
}

QTEST_MAIN(TestAboutDialog)
#include "test_about_dialog.moc"
