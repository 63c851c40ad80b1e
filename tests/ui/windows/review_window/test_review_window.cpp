// The snapshot review window on real snapshots of the Xvfb screen, taken by the
// program's snapshot manager for a user signed in against the fake server; the
// pointer is the real X pointer.
#include "core/settings/SettingIds.h"
#include "support/IdleTrayIcon.h"
#include "support/AppFixture.h"
#include "support/CRecordingErrorHandler.h"
#include "support/LogCapture.h"
#include "support/RecordingUsageTracker.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "ui/tray/CAbstractSystemTrayIcon.h"
#include "ui/widgets/XPointer.h"
#include "ui/windows/review_window/CGalleryWidget.h"
#include "ui/windows/review_window/CReviewWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

namespace {


} // namespace

class TestReviewWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void countsDownFromTheTopRightAndApproves();
    void pointerOverTheWindowPauses();
    void rejectSendsTheDecisionOnce();
    void nextSnapshotApprovesThePendingOneAutomatically();
    void refusedShowLeavesTheSnapshotWithTheManager_data();
    void refusedShowLeavesTheSnapshotWithTheManager();

private:
    // The window on the program's services; errors replaces their error handler.
    void createWindow(std::shared_ptr<CAbstractErrorHandler> errors = nullptr)
    {
        delete m_window;
        m_window = new CReviewWindow(CReviewWindow::Deps(
            m_app->manager->user(), std::make_shared<IdleTrayIcon>(), m_app->manager->settingList(),
            errors ? errors : m_app->manager->errorHandler(), m_app->manager->snapshotManager(), m_usage));
        m_window->setClock([this] { return m_now; });
    }
    // What the window manager does with a show request for the window.
    void offer(CAbstractSnapshotManager::SSnapshotInfo& info)
    {
        const QVariant param = QVariant::fromValue(&info);
        m_window->setShowParam(param);
        if (!m_window->canShow(param))
            return;
        m_window->showNormal();
        m_window->show();
    }
    // A snapshot of the screen, offered to the window as the GUI manager does.
    int takeSnapshot()
    {
        const int before = m_offered.size();
        m_app->manager->snapshotManager()->takeSnapshot(m_projectId, 5, 0);
        if (!QTest::qWaitFor([&] { return m_offered.size() > before; }, 20000))
            return 0;
        return m_offered.last();
    }
    QString countdown() { return m_window->findChild<QLabel*>(QStringLiteral("c_countdown"))->text(); }
    bool paused() { return m_window->findChild<QLabel*>(QStringLiteral("c_pausedLabel"))->isVisible(); }
    void tick(qint64 msecs)
    {
        m_now += msecs;
        m_window->updateCountdownValue();
    }

    std::unique_ptr<AppFixture> m_app;
    std::shared_ptr<RecordingUsageTracker> m_usage;
    CReviewWindow* m_window = nullptr;
    int m_projectId = 0;
    qint64 m_now = 1'700'000'000'000;
    QList<int> m_offered;
    QList<bool> m_emptiedAfterOffer;
};

void TestReviewWindow::init()
{
    QVERIFY(parkPointer());
    m_app = std::make_unique<AppFixture>();
    m_projectId = m_app->backend->addProject(QStringLiteral("Apollo"), m_app->userId);
    m_app->start();
    m_app->signIn();
    auto settings = m_app->manager->settingList();
    settings->setting(Settings::TakeScreenshots)->setValue(true);
    settings->setting(Settings::TakeCamerashots)->setValue(false);
    settings->setting(Settings::ImageReviewingTime)->setValue(10);
    m_usage = std::make_shared<RecordingUsageTracker>();
    m_now = 1'700'000'000'000;
    createWindow();
    m_offered.clear();
    m_emptiedAfterOffer.clear();
    connect(m_app->manager->snapshotManager().get(), &CAbstractSnapshotManager::userApprovalRequested, m_window,
            [this](CAbstractSnapshotManager::SSnapshotInfo& info) {
                offer(info);
                m_offered.append(info.id);
                m_emptiedAfterOffer.append(info.screenshotThumbnails.isEmpty() && info.camerashotThumbnail.isNull());
            });
}

void TestReviewWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_app.reset();
}

void TestReviewWindow::countsDownFromTheTopRightAndApproves()
{
    LogCapture log;
    QSignalSpy approved(m_app->manager->snapshotManager().get(), &CAbstractSnapshotManager::screenshotsApproved);
    const int id = takeSnapshot();
    QVERIFY(id > 0);
    QVERIFY(m_emptiedAfterOffer.last());   // the images were moved out of the record
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    QCOMPARE(m_window->objectName(), QStringLiteral("notification-window-container"));
    QCOMPARE(m_window->size(), QSize(241, 205));
    QCOMPARE(m_window->windowFlags() & Qt::WindowType_Mask, Qt::SplashScreen);
    QVERIFY(m_window->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!m_window->isActiveWindow());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int inset = int(0.05 * area.height());
    QCOMPARE(m_window->pos(), QPoint(area.right() + 1 - 241 - inset, area.top() + inset));
    QCOMPARE(m_window->gallery()->images().size(), 1);
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("c_rejectShortcutLabel"))->text(),
             QStringLiteral("Ctrl+Meta+R to Reject"));

    // "Accept" looks enabled: the palette's green, like every positive button.
    auto* accept = m_window->findChild<QWidget*>(QStringLiteral("c_acceptButton"));
    const QImage button = accept->grab().toImage();
    QCOMPARE(button.pixelColor(QPoint(3, accept->height() / 2) * button.devicePixelRatio()), QColor(0x40, 0xa0, 0x6b));

    QCOMPARE(countdown(), QStringLiteral("10 s"));
    // Whole seconds left, rounded down: 9 s as soon as time passes.
    tick(250);
    QCOMPARE(countdown(), QStringLiteral("9 s"));
    tick(8750);
    QCOMPARE(countdown(), QStringLiteral("1 s"));
    QVERIFY(m_window->isVisible());
    tick(1);   // 999 ms left: approved
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_window->isPending());
    QCOMPARE(log.count(QStringLiteral("Snapshot %1 approved by the user").arg(id)), 1);
    QTRY_COMPARE_WITH_TIMEOUT(approved.count(), 1, 20000);
}

void TestReviewWindow::pointerOverTheWindowPauses()
{
    QVERIFY(takeSnapshot() > 0);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    tick(1000);
    QCOMPARE(countdown(), QStringLiteral("9 s"));
    QVERIFY(!paused());

    QVERIFY(movePointerToCentre(m_window));
    QTRY_VERIFY(m_window->geometry().contains(QCursor::pos()));
    tick(5000);
    QVERIFY(paused());
    QVERIFY(!m_window->findChild<QLabel*>(QStringLiteral("c_titleLabel"))->isVisible());
    QCOMPARE(countdown(), QStringLiteral("9 s"));

    QVERIFY(parkPointer());
    QTRY_VERIFY(!m_window->geometry().contains(QCursor::pos()));
    tick(1000);
    QVERIFY(!paused());
    // The five paused seconds are never counted.
    QCOMPARE(countdown(), QStringLiteral("8 s"));
    QVERIFY(m_window->isPending());
}

void TestReviewWindow::rejectSendsTheDecisionOnce()
{
    LogCapture log;
    QSignalSpy approved(m_app->manager->snapshotManager().get(), &CAbstractSnapshotManager::screenshotsApproved);
    const int id = takeSnapshot();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto* reject = m_window->findChild<QPushButton*>(QStringLiteral("c_rejectButton"));
    QVERIFY(movePointerToCentre(reject));
    QVERIFY(clickButton());
    QTRY_VERIFY(!m_window->isVisible());
    QCOMPARE(log.count(QStringLiteral("Snapshot %1 rejected by the user").arg(id)), 1);
    QCOMPARE(m_usage->events, QStringList{QStringLiteral("Button/Reject Snapshot")});
    QVERIFY(!reject->isEnabled());

    // Nothing pending (a sign-off after the decision): nothing more is sent.
    m_window->reject();
    QCOMPARE(log.count(QStringLiteral("Snapshot %1 rejected by the user").arg(id)), 1);
    // The rejected snapshot is gone: approving it now changes nothing.
    m_app->manager->snapshotManager()->setUserApproval(id, true);
    QTest::qWait(300);
    QCOMPARE(approved.count(), 0);
}

void TestReviewWindow::nextSnapshotApprovesThePendingOneAutomatically()
{
    LogCapture log;
    QSignalSpy approved(m_app->manager->snapshotManager().get(), &CAbstractSnapshotManager::screenshotsApproved);
    const int first = takeSnapshot();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    tick(4000);
    QCOMPARE(countdown(), QStringLiteral("6 s"));

    const int second = takeSnapshot();
    QVERIFY(second > first);
    QCOMPARE(log.count(QStringLiteral("Snapshot %1 approved automatically").arg(first)), 1);
    QCOMPARE(log.count(QStringLiteral("Snapshot %1 approved by the user").arg(first)), 0);
    QTRY_COMPARE_WITH_TIMEOUT(approved.count(), 1, 20000);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->snapshotId(), second);
    QVERIFY(m_window->isPending());
    QCOMPARE(countdown(), QStringLiteral("10 s"));
}

void TestReviewWindow::refusedShowLeavesTheSnapshotWithTheManager_data()
{
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("signed out") << true;
    QTest::newRow("after a fatal error") << false;
}

void TestReviewWindow::refusedShowLeavesTheSnapshotWithTheManager()
{
    QFETCH(bool, signedOut);
    if (signedOut) {
        m_app->signOut();
    } else {
        auto errors = std::make_shared<CRecordingErrorHandler>();
        errors->fatal(QStringLiteral("The database cannot be opened"));
        createWindow(errors);
    }
    CAbstractSnapshotManager::SSnapshotInfo info;
    info.id = 41;
    info.screenshotThumbnails = {QImage(190, 125, QImage::Format_RGB32)};
    offer(info);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_window->isPending());
    QCOMPARE(m_window->snapshotId(), 0);
    QCOMPARE(info.screenshotThumbnails.size(), 1);
}

QTEST_MAIN(TestReviewWindow)
#include "test_review_window.moc"
