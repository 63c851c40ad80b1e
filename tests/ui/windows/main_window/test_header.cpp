// The main window's header on the real services: the timer, the elided names,
// the offline indicators and the create-project button.
#include "MainWindowServices.h"

#include "core/common/Helpers.h"
#include "ui/widgets/CStateFeedbackButton.h"
#include "ui/windows/main_window/header/CHeader.h"

#include <QApplication>
#include <QLabel>
#include <QSvgWidget>
#include <QVBoxLayout>

using namespace PN::Test;

namespace {
const QString kLongDescription = QStringLiteral("Reviewing the quarterly figures of the northern region with the team");

// The header where the main window puts it: 343 px wide, under the window's style sheet.
struct HeaderHost
{
    explicit HeaderHost(MainWindowServices& s)
    {
        window.setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/main_window.qss"))));
        auto* layout = new QVBoxLayout(&window);
        header = new CHeader(CHeader::Deps(s.viewDeps()), &window);
        layout->addWidget(header);
        layout->addStretch();
        window.setFixedSize(343, 120);
        header->setPage(5);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window, 10000);
    }

    QString text(const char* name) const { return header->findChild<QLabel*>(QLatin1StringView(name))->text(); }
    QLabel* label(const char* name) const { return header->findChild<QLabel*>(QLatin1StringView(name)); }
    bool visible(const char* name) const { return header->findChild<QWidget*>(QLatin1StringView(name))->isVisible(); }
    CStateFeedbackButton* createButton() const
    {
        return header->findChild<CStateFeedbackButton*>(QStringLiteral("c_createNewProjectButton"));
    }

    QWidget window;
    CHeader* header = nullptr;
};

void addProjects(AppFixture& app)
{
    app.backend->addProject(QStringLiteral("Apollo Guidance Computer Software Verification"), app.userId);
}
} // namespace

class TestHeader : public QObject
{
    Q_OBJECT

private slots:
    void timerCountsAndResets()
    {
        MainWindowServices s(addProjects);
        HeaderHost host(s);
        QTRY_COMPARE(host.text("c_timer"), QStringLiteral("00:00"));
        s.tracking->requestStart(s.projectId(QStringLiteral("Apollo Guidance Computer Software Verification")),
                                 QStringLiteral("Design"));
        QCOMPARE(host.text("c_timer"), QStringLiteral("00:00"));
        // The tracking manager's own ticks.
        QTRY_COMPARE_WITH_TIMEOUT(host.text("c_timer"), QStringLiteral("00:01"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(host.text("c_timer"), QStringLiteral("00:02"), 5000);
        s.tick(59);
        QCOMPARE(host.text("c_timer"), QStringLiteral("00:59"));
        s.tick(3600);
        QCOMPARE(host.text("c_timer"), QStringLiteral("01:00:00"));
        // The last time stays after the stop; the next start begins at zero.
        s.tracking->requestStop();
        QCOMPARE(host.text("c_timer"), QStringLiteral("01:00:00"));
        s.tracking->requestStart(s.projectId(QStringLiteral("Apollo Guidance Computer Software Verification")),
                                 QString());
        QCOMPARE(host.text("c_timer"), QStringLiteral("00:00"));
        s.tick(7);
        QCOMPARE(host.text("c_timer"), QStringLiteral("00:07"));
        s.tracking->requestStop();
        s.app.signOut();
        QCOMPARE(host.text("c_timer"), QStringLiteral("00:00"));
        // The label is exactly as wide as its text.
        QCOMPARE(host.label("c_timer")->width(),
                 host.label("c_timer")->fontMetrics().horizontalAdvance(QStringLiteral("00:00")));
    }

    void namesShowTrackingAndAreElidedAgainstTheTimer()
    {
        MainWindowServices s(addProjects);
        HeaderHost host(s);
        const auto id = s.projectId(QStringLiteral("Apollo Guidance Computer Software Verification"));
        QVERIFY(host.visible("c_createNewProjectButton"));
        s.tracking->requestStart(id, kLongDescription);
        QVERIFY(host.visible("c_mainWindowProjectName"));
        QVERIFY(host.visible("c_mainWindowActivityName"));
        QVERIFY(host.visible("c_watch"));
        QVERIFY(!host.visible("c_createNewProjectButton"));
        QVERIFY(!host.visible("c_mainWindowTitle"));
        QTRY_VERIFY(host.text("c_mainWindowActivityName").endsWith(QChar(0x2026)));
        QVERIFY(host.text("c_mainWindowActivityName").startsWith(QStringLiteral("Reviewing")));
        QVERIFY(host.text("c_mainWindowProjectName").startsWith(QStringLiteral("Apollo")));

        // The wider timer takes room from the names on the next turn of the event loop.
        s.tick(3599);
        QTRY_VERIFY(host.label("c_mainWindowActivityName")->geometry().right() < host.label("c_timer")->x());
        const QString before = host.text("c_mainWindowActivityName");
        s.tick(3600);
        QCOMPARE(host.text("c_mainWindowActivityName"), before);
        QTRY_VERIFY(host.text("c_mainWindowActivityName").size() < before.size());
        const QLabel* activity = host.label("c_mainWindowActivityName");
        QTRY_VERIFY(activity->fontMetrics().horizontalAdvance(activity->text()) <= host.label("c_timer")->x() - 10);

        // Descriptions: empty shows the placeholder, blanks stay as they are.
        s.tracking->updateActivityDescription(QString());
        QCOMPARE(host.text("c_mainWindowActivityName"), QStringLiteral("<Unnamed activity>"));
        s.tracking->updateActivityDescription(QStringLiteral("   "));
        QCOMPARE(host.text("c_mainWindowActivityName"), QStringLiteral("   "));
    }

    void offlineIndicatorsAndNamesOffline()
    {
        MainWindowServices s(addProjects);
        HeaderHost host(s);
        QVERIFY(!host.visible("c_offlineBadge"));
        QVERIFY(!host.visible("c_offlineCircle"));
        s.setAvailable(false);
        QVERIFY(host.visible("c_offlineBadge"));
        QVERIFY(!host.visible("c_offlineCircle"));
        QCOMPARE(host.createButton()->state(), 0);

        s.tracking->requestStart(s.projectId(QStringLiteral("Apollo Guidance Computer Software Verification")),
                                 kLongDescription);
        QVERIFY(host.visible("c_offlineCircle"));
        QVERIFY(!host.visible("c_offlineBadge"));
        QVERIFY(host.header->findChild<QSvgWidget*>(QStringLiteral("c_offlineCircle"))->toolTip().contains(
            QStringLiteral("You are currently offline. Pendulo will")));
        // Offline, the names have only the room between their own left edge and the timer.
        s.tick(1);
        const QLabel* activity = host.label("c_mainWindowActivityName");
        QTRY_VERIFY(activity->x() > 0);
        QTRY_VERIFY(activity->fontMetrics().horizontalAdvance(activity->text())
                    <= host.label("c_timer")->x() - activity->x() - 10);

        // The manual time entry page shows neither indicator, nor the timer.
        host.header->setPage(6);
        QVERIFY(!host.visible("c_offlineCircle"));
        QVERIFY(!host.visible("c_offlineBadge"));
        QVERIFY(!host.visible("c_timer"));
        QVERIFY(!host.visible("c_mainWindowProjectName"));
    }

    void createProjectButtonFollowsTheState()
    {
        MainWindowServices s(addProjects);
        HeaderHost host(s);
        QSignalSpy clicked(host.header, &CHeader::createProjectClicked);
        QCOMPARE(host.createButton()->state(), 2);
        host.header->clickCreateProjectButton();
        QTRY_COMPARE(clicked.count(), 1);

        host.header->setEditingProjectName(true);
        QCOMPARE(host.createButton()->state(), 0);
        host.header->clickCreateProjectButton();
        QTest::qWait(300);
        QCOMPARE(clicked.count(), 1);
        host.header->setEditingProjectName(false);
        QCOMPARE(host.createButton()->state(), 2);

        // A pending create request disables it until the answer.
        s.app.server.queueReply("POST", QStringLiteral("/projects"), SScriptedReply::handle(1500));
        s.app.manager->projectList()->createProject(QStringLiteral("Gemini"));
        QTRY_COMPARE(host.createButton()->state(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(host.createButton()->state(), 2, 20000);

        // Hidden while tracking, and on any page but the project list.
        s.tracking->requestStart(s.projectId(QStringLiteral("Apollo Guidance Computer Software Verification")),
                                 QString());
        QVERIFY(!host.visible("c_createNewProjectButton"));
        s.tracking->requestStop();
        QVERIFY(host.visible("c_createNewProjectButton"));
        host.header->setPage(6);
        QVERIFY(!host.visible("c_createNewProjectButton"));
    }
};

QTEST_MAIN(TestHeader)
#include "test_header.moc"
