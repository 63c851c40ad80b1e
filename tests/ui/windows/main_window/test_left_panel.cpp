// The main window's sidebar on the real services: when a manual entry can be
// made and why not, page selection, and the round avatar at the screen's
// pixel ratio (run at ratios 1 and 2).
#include "MainWindowServices.h"

#include "support/LogCapture.h"
#include "ui/widgets/CSidebarButton.h"
#include "ui/widgets/CUniversalIconWidget.h"
#include "ui/windows/main_window/left_panel/CLeftPanel.h"

#include <QJsonObject>
#include <QLabel>

using namespace PN::Test;

namespace {
const QString kOffline = QStringLiteral("You can't add manual time<br/>entry in offline mode");
const QString kNoProject = QStringLiteral("You need to have at least one project<br/>to be able to add manual time entry");
const QString kDisallowed = QStringLiteral("Manual Time Entry is<br/>disallowed for all your projects");
const QJsonObject kNoManualEntry{{QStringLiteral("manual_time_entry"), false}};

enum Projects { None, Allowed, Disallowed };
} // namespace

class TestLeftPanel : public QObject
{
    Q_OBJECT

private slots:
    void manualTimeEntryButton_data()
    {
        QTest::addColumn<int>("projects");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("toolTip");
        // Availability is named first, then the empty list, then the requirements.
        QTest::newRow("offline, no project") << int(None) << false << false << kOffline;
        QTest::newRow("offline, projects") << int(Allowed) << false << false << kOffline;
        QTest::newRow("online, no project") << int(None) << true << false << kNoProject;
        QTest::newRow("online, all disallow") << int(Disallowed) << true << false << kDisallowed;
        QTest::newRow("online, allowed") << int(Allowed) << true << true << QString();
    }

    void manualTimeEntryButton()
    {
        QFETCH(int, projects);
        QFETCH(bool, online);
        QFETCH(bool, enabled);
        QFETCH(QString, toolTip);
        MainWindowServices s([projects](AppFixture& app) {
            if (projects == Allowed)
                app.backend->addProject(QStringLiteral("Apollo"), app.userId);
            if (projects == Disallowed) {
                app.backend->addProject(QStringLiteral("Gemini"), app.userId, kNoManualEntry);
                app.backend->addProject(QStringLiteral("Mercury"), app.userId, kNoManualEntry);
            }
        }, false);
        // Built before the sign-in, as the window may be: the services' signals set it up.
        CLeftPanel panel(CLeftPanel::Deps(s.viewDeps()), nullptr);
        s.app.signIn();
        s.waitForProjects();
        if (!online)
            s.setAvailable(false);
        CSidebarButton* button = panel.manualTimeEntryButton();
        QTRY_COMPARE(button->isEnabled(), enabled);
        QTRY_COMPARE(button->QWidget::toolTip(), toolTip);
        // The user's name and e-mail arrive with the user's record.
        QCOMPARE(panel.profileButton()->accessibleName(), QStringLiteral("Margaret"));
        QCOMPARE(panel.profileButton()->caption()->toolTip(), s.app.email);
    }

    void selectionAndRequirementChanges()
    {
        MainWindowServices s([](AppFixture& app) { app.backend->addProject(QStringLiteral("Apollo"), app.userId); });
        CLeftPanel panel(CLeftPanel::Deps(s.viewDeps()), nullptr);
        CSidebarButton* profile = panel.profileButton();
        CSidebarButton* manual = panel.manualTimeEntryButton();
        QVERIFY(profile->property("selected").toBool());

        panel.selectItem(6);
        QVERIFY(manual->property("selected").toBool());
        QVERIFY(!profile->property("selected").toBool());
        {
            LogCapture log;
            panel.selectItem(7);
            QCOMPARE(log.count(QStringLiteral("Unexpected Id in CLeftPanel::selectItem")), 1);
        }
        QVERIFY(manual->property("selected").toBool());
        QVERIFY(!profile->property("selected").toBool());

        // A press selects the pressed button and deselects the other one.
        QSignalSpy manualClicked(&panel, &CLeftPanel::manualTimeEntryClicked);
        panel.resize(100, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTest::mousePress(manual, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(manualClicked.count(), 1);
        QVERIFY(manual->property("selected").toBool());
        QVERIFY(!profile->property("selected").toBool());

        // New requirements take the window back to the project list.
        QSignalSpy profileClicked(&panel, &CLeftPanel::profileClicked);
        s.app.backend->setTrackingRequirements(s.projectId(QStringLiteral("Apollo")), kNoManualEntry);
        s.app.manager->projectList()->update();
        QTRY_COMPARE_WITH_TIMEOUT(profileClicked.count(), 1, 20000);
        QVERIFY(profile->property("selected").toBool());
        QVERIFY(!manual->property("selected").toBool());
        QVERIFY(!manual->isEnabled());
        QCOMPARE(manual->QWidget::toolTip(), kDisallowed);
    }

    void avatarIsRoundAtThePixelRatio()
    {
        MainWindowServices s({}, false);
        CLeftPanel panel(CLeftPanel::Deps(s.viewDeps()), nullptr);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const qreal ratio = panel.profileButton()->devicePixelRatioF();
        QCOMPARE(ratio, qEnvironmentVariableIntValue("PN_TEST_RATIO") == 2 ? 2.0 : 1.0);
        QSignalSpy avatar(s.app.manager->user().get(), &CUser::avatarChanged);
        s.app.signIn();
        QTRY_VERIFY_WITH_TIMEOUT(!avatar.isEmpty() && !avatar.last().at(0).value<QPixmap>().isNull(), 20000);

        const QPixmap shown = panel.profileButton()->icon()->pixmap();
        const int side = int(41 * ratio);
        QCOMPARE(shown.size(), QSize(side, side));
        QCOMPARE(shown.devicePixelRatio(), ratio);
        QCOMPARE(panel.profileButton()->icon()->size(), QSize(41, 41));
        const QImage image = shown.toImage().convertToFormat(QImage::Format_ARGB32);
        for (const QPoint& corner : {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        QCOMPARE(qAlpha(image.pixel(side / 2, side / 2)), 255);

    }
};

QTEST_MAIN(TestLeftPanel)
#include "test_left_panel.moc"
