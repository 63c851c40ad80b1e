// Every window of the program, shown by the real window manager on the
// program's services, lies wholly inside the available area of its screen: at
// the normal scale and with QT_SCALE_FACTOR=2 (the second registration), where
// a 1920x1080 screen offers 960x540 logical pixels.
#include "support/GuiFixture.h"

#include "core/settings/SettingIds.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "ui/windows/CAbstractWindow.h"
#include "ui/windows/CWindowDelegate_Lin.h"
#include "ui/windows/CWindowManager_Lin.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace PN::Test;

class TestWindowGeometry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signedOutWindows_data();
    void signedOutWindows();
    void offlineLoginDialog();
    void signedInWindows_data();
    void signedInWindows();
    void mainWindowHeightFitsTheScreen();
    void popupDefaultPlaceIsOnItsScreen();

private:
    QWidget* show(WindowType type, const QVariant& param = QVariant());
    void verifyInsideAvailableArea(QWidget* window);
    void closeAll();

    std::unique_ptr<GuiFixture> m_app;
    std::unique_ptr<CWindowManager_Lin> m_manager;
    CAbstractSnapshotManager::SSnapshotInfo m_snapshot;
};

void TestWindowGeometry::initTestCase()
{
    CWinUtil::applyApplicationLook();
    m_app = std::make_unique<GuiFixture>();
    m_app->start();
    m_manager = std::make_unique<CWindowManager_Lin>(m_app->windowManagerDeps(std::make_shared<CWindowDelegate_Lin>()));
    // A snapshot of two screens, thumbnails as large as the shooter makes them.
    m_snapshot.id = 12;
    const qreal ratio = qApp->devicePixelRatio();
    for (const QColor& colour : {QColor(0x40, 0xa0, 0x6b), QColor(0xcf, 0x50, 0x50)}) {
        QImage thumbnail(QSizeF(190 * ratio, 125 * ratio).toSize(), QImage::Format_ARGB32);
        thumbnail.fill(colour);
        m_snapshot.screenshotThumbnails.append(thumbnail);
    }
}

void TestWindowGeometry::cleanupTestCase()
{
    m_manager.reset();
    m_app.reset();
}

QWidget* TestWindowGeometry::show(WindowType type, const QVariant& param)
{
    m_manager->showWindow(type, param);
    // A busy machine may see the server's availability change meanwhile, and
    // the manager then exchanges the login window: never keep a stale pointer.
    QPointer<QWidget> window = dynamic_cast<QWidget*>(m_manager->window(type));
    if (window && window->isVisible())
        (void)QTest::qWaitForWindowExposed(window.data());
    return window ? window.data() : dynamic_cast<QWidget*>(m_manager->window(type));
}

void TestWindowGeometry::verifyInsideAvailableArea(QWidget* window)
{
    QVERIFY(window);
    QVERIFY2(window->isVisible(), window->metaObject()->className());
    // The window system may still be placing it: wait for the place to settle.
    QScreen* screen = window->screen();
    QVERIFY(screen);
    const QRect area = screen->availableGeometry();
    QTRY_VERIFY2(area.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves %6,%7 %8x%9")
                                .arg(QLatin1StringView(window->metaObject()->className()))
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())
                                .arg(area.x())
                                .arg(area.y())
                                .arg(area.width())
                                .arg(area.height())));
    // And no child of it sticks out of it.
    for (QWidget* child : window->findChildren<QPushButton*>()) {
        if (!child->isVisibleTo(window) || child->height() == 0)
            continue;
        if (child->parentWidget() && child->parentWidget()->height() == 0)
            continue;   // a collapsed notification strip
        const QRect shown(child->mapTo(window, QPoint(0, 0)), child->size());
        QVERIFY2(window->rect().contains(shown), qPrintable(child->objectName()));
    }
}

void TestWindowGeometry::closeAll()
{
    for (WindowType type : {WindowType::MainWindow, WindowType::ActivityPopup, WindowType::Login, WindowType::Tour,
                            WindowType::SnapshotReview, WindowType::About, WindowType::Preferences})
        if (CAbstractWindow* window = m_manager->window(type); window && window->isVisible())
            window->close();
}

void TestWindowGeometry::signedOutWindows_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("tour") << 4;
    QTest::newRow("login") << 3;
    QTest::newRow("about") << 7;
    QTest::newRow("preferences") << 8;
}

void TestWindowGeometry::signedOutWindows()
{
    QFETCH(int, type);
    verifyInsideAvailableArea(show(static_cast<WindowType>(type)));
    closeAll();
}

void TestWindowGeometry::offlineLoginDialog()
{
    // A remembered address: the dialog shows its fields and button.
    m_app->signIn();
    m_app->signOut();
    m_app->manager->availabilityChecker()->setAvailable(false);
    QWidget* window = show(WindowType::Login);
    QVERIFY(window && window->inherits("COfflineLoginDialog"));
    verifyInsideAvailableArea(window);
    closeAll();
    m_app->manager->availabilityChecker()->setAvailable(true);
    QTRY_VERIFY(!m_manager->window(WindowType::Login)
                || m_manager->window(WindowType::Login)->widget()->inherits("CLoginDialog"));
}

void TestWindowGeometry::signedInWindows_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("reason");
    QTest::newRow("main") << 0 << -1;
    QTest::newRow("popup") << 1 << 24;
    QTest::newRow("review") << 5 << -1;
    QTest::newRow("preferences") << 8 << -1;
}

void TestWindowGeometry::signedInWindows()
{
    QFETCH(int, type);
    QFETCH(int, reason);
    if (!m_app->manager->user()->isAuthenticated())
        m_app->signInWithProjects({QStringLiteral("Apollo")});
    auto tracking = m_app->tracking();
    if (type == 1 && !tracking->isTracking()) {
        tracking->requestStart(m_app->projectId(QStringLiteral("Apollo")), QString());
        QTRY_VERIFY(tracking->isTracking());
    }
    QVariant param;
    if (type == 5)
        param = QVariant::fromValue(&m_snapshot);
    else if (reason >= 0)
        param = reason;
    verifyInsideAvailableArea(show(static_cast<WindowType>(type), param));
    closeAll();
}

void TestWindowGeometry::mainWindowHeightFitsTheScreen()
{
    QWidget* window = show(WindowType::MainWindow);
    QVERIFY(window);
    const QRect area = window->screen()->availableGeometry();
    QCOMPARE(window->frameGeometry().height(), std::min(area.height(), 593));
    QCOMPARE(window->width(), 455);
    closeAll();
}

// The popup's first place: centred at the top of its monitor, in the logical
// pixels the window is placed in.
void TestWindowGeometry::popupDefaultPlaceIsOnItsScreen()
{
    auto settings = m_app->manager->settingList();
    settings->setting(PN::Core::Settings::ActivityDialogLastPosition)->setValue(QPointF(0, 0));
    auto tracking = m_app->tracking();
    if (!tracking->isTracking()) {
        tracking->requestStart(m_app->projectId(QStringLiteral("Apollo")), QString());
        QTRY_VERIFY(tracking->isTracking());
    }
    QWidget* window = show(WindowType::ActivityPopup, toShowParam(ActivityPopupReason::HotkeyOrMenu));
    QVERIFY(window);
    const QRect screen = window->screen()->geometry();
    QCOMPARE(window->x(), screen.left() + (screen.width() - window->width()) / 2);
    QVERIFY(screen.contains(window->frameGeometry()));
    closeAll();
}

QTEST_MAIN(TestWindowGeometry)
#include "test_window_geometry.moc"
