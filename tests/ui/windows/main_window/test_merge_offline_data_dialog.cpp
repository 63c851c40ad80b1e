// The dialog that merges offline work, on the real services: the summary of
// the offline activities, the choices and the OK rule, closing on tracking,
// and a merge into a new project through the window manager.
#include "MainWindowServices.h"

#include "core/projects/CAbstractDescriptionStorage.h"
#include "support/OfflineActivity.h"
#include "tracking/activity/activity_manager/CActivityManager.h"
#include "ui/windows/main_window/merge_dialog/CMergeOfflineProjectDataDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace PN::Test;

namespace {
struct Dialog
{
    explicit Dialog(MainWindowServices& s)
        : dialog(CMergeOfflineProjectDataDialog::Deps(s.app.manager->projectList(), s.usage,
                                                      s.app.manager->availabilityChecker(), s.tracking,
                                                      s.app.manager->activityManager()))
    {
        dialog.refresh();
        dialog.setModal(true);
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog, 10000);
    }

    template <typename T>
    T* child(const char* name) const { return dialog.findChild<T*>(QLatin1StringView(name)); }
    QRadioButton* newChoice() const { return child<QRadioButton>("c_newProjectChoice"); }
    QRadioButton* existingChoice() const { return child<QRadioButton>("c_existingProjectChoice"); }
    QLineEdit* name() const { return child<QLineEdit>("c_newProjectName"); }
    QComboBox* projects() const { return child<QComboBox>("c_mergeProjects"); }
    // A click on the button's indicator, as the user makes it.
    void click(QRadioButton* button) const
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    bool okEnabled() const { return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled(); }

    CMergeOfflineProjectDataDialog dialog;
};

void addProjects(AppFixture& app)
{
    app.backend->addProject(QStringLiteral("Apollo"), app.userId);
    app.backend->addProject(QStringLiteral("Gemini"), app.userId);
}

// One activity of the offline project, 45 seconds long.
void addOfflineActivity(MainWindowServices& s)
{
    auto* activities = dynamic_cast<CActivityManager*>(s.app.manager->activityManager().get());
    QVERIFY(activities);
    PN::Test::addOfflineActivity(*activities);
    QTRY_COMPARE(activities->offlineActivityCount(), 1);
}
} // namespace

class TestMergeOfflineDataDialog : public QObject
{
    Q_OBJECT

private slots:
    void summaryChoicesAndOk()
    {
        MainWindowServices s(addProjects);
        addOfflineActivity(s);
        Dialog d(s);
        QCOMPARE(d.child<QLabel>("c_mergeSummary")->text(), QStringLiteral("1 activity, total duration 45 s:"));
        QCOMPARE(d.projects()->count(), 2);
        QCOMPARE(d.projects()->itemText(0), QStringLiteral("Apollo"));
        QCOMPARE(d.projects()->itemData(0).toInt(), s.projectId(QStringLiteral("Apollo")));
        QVERIFY(d.existingChoice()->isChecked());
        QVERIFY(d.okEnabled());
        QVERIFY(!d.name()->isEnabled());
        QVERIFY(s.usage->events.isEmpty());
        auto target = d.dialog.mergeTarget();
        QVERIFY(!target.createNewProject);
        QCOMPARE(target.projectId, s.projectId(QStringLiteral("Apollo")));
        QCOMPARE(target.projectName, QStringLiteral("Apollo"));

        d.click(d.newChoice());
        QVERIFY(d.name()->isEnabled());
        QVERIFY(!d.projects()->isEnabled());
        QCOMPARE(s.usage->events, QStringList{QStringLiteral("RadioButton/Merge Offline Project To A New Project")});
        QVERIFY(!d.okEnabled());
        d.name()->setText(QStringLiteral("   "));
        QVERIFY(!d.okEnabled());
        d.name()->setText(QStringLiteral("  Lunar Module  "));
        QVERIFY(d.okEnabled());
        target = d.dialog.mergeTarget();
        QVERIFY(target.createNewProject);
        QCOMPARE(target.projectId, 0);
        QCOMPARE(target.projectName, QStringLiteral("Lunar Module"));

        // Opened again: the name is cleared and the existing project chosen, silently.
        d.dialog.refresh();
        QCOMPARE(d.name()->text(), QString());
        QVERIFY(d.existingChoice()->isChecked());
        QCOMPARE(s.usage->events.size(), 1);
        d.click(d.existingChoice());
        QCOMPARE(s.usage->events.last(), QStringLiteral("RadioButton/Merge Offline Project Select Project"));
    }

    void offlineNewProjectChoice()
    {
        MainWindowServices s(addProjects);
        addOfflineActivity(s);
        Dialog d(s);
        d.click(d.newChoice());
        d.name()->setText(QStringLiteral("Skylab"));
        QVERIFY(d.okEnabled());
        s.setAvailable(false);
        QVERIFY(!d.newChoice()->isEnabled());
        QCOMPARE(d.newChoice()->toolTip(), QStringLiteral("You can not enter the new project name while you are offline"));
        // Still checked, but OK waits for the server.
        QVERIFY(d.newChoice()->isChecked());
        QVERIFY(!d.okEnabled());
        s.setAvailable(true);
        QVERIFY(d.newChoice()->isEnabled());
        QCOMPARE(d.newChoice()->toolTip(), QString());
        QVERIFY(d.okEnabled());
    }

    void noProjectsAndNoActivities()
    {
        MainWindowServices s;
        Dialog d(s);
        QCOMPARE(d.child<QLabel>("c_mergeSummary")->text(), QStringLiteral("0 activity, total duration 0 s:"));
        QCOMPARE(d.projects()->count(), 0);
        QVERIFY(d.existingChoice()->isChecked());
        QVERIFY(!d.okEnabled());
    }

    void trackingClosesIt()
    {
        MainWindowServices s(addProjects);
        addOfflineActivity(s);
        Dialog d(s);
        QSignalSpy rejected(&d.dialog, &QDialog::rejected);
        QSignalSpy accepted(&d.dialog, &QDialog::accepted);
        s.tracking->requestStart(s.projectId(QStringLiteral("Apollo")), QString());
        QVERIFY(!d.dialog.isVisible());
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(accepted.count(), 0);
        QVERIFY(s.usage->events.isEmpty());
    }

    // Accepted with a new name through the window manager: its own create request's
    // project takes the offline activities and descriptions, even when another
    // project of the same name is created meanwhile and answered first.
    void mergeIntoANewProjectTakesItsOwnRequestsProject()
    {
        MainWindowServices s(addProjects);
        addOfflineActivity(s);
        auto descriptions = s.app.manager->descriptionStorage();
        descriptions->addDescription(-1, QStringLiteral("Typed on the train"));
        auto projects = s.app.manager->projectList();
        auto activities = s.app.manager->activityManager();
        MainWindowManager manager(s);
        manager.showMergeOfflineDataDialog();
        CMergeOfflineProjectDataDialog* dialog = manager.mergeDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog, 10000));
        auto* newChoice = dialog->findChild<QRadioButton*>(QStringLiteral("c_newProjectChoice"));
        QTest::mouseClick(newChoice, Qt::LeftButton, {}, QPoint(6, newChoice->height() / 2));
        dialog->findChild<QLineEdit*>(QStringLiteral("c_newProjectName"))->setText(QStringLiteral(" Lunar Module "));

        // The merge's request is answered late; a second "Lunar Module", created
        // from the project list meanwhile, is answered first.
        QSignalSpy created(projects.get(), &CAbstractProjectList::projectCreated);
        s.app.server.clearRequests();
        s.app.server.queueReply("POST", QStringLiteral("/projects"), SScriptedReply::handle(3000));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(s.usage->events.last(), QStringLiteral("Button/Merge Offline Project Accepted"));
        QVERIFY(!dialog->isVisible());
        QVERIFY(manager.isMergeToNewProjectPending());
        QVERIFY(s.app.server.waitForRequests("POST", QStringLiteral("/projects"), 1, 20000));
        QCOMPARE(s.app.server.requests("POST", QStringLiteral("/projects")).first().formValue(QStringLiteral("name")),
                 QStringLiteral("Lunar Module"));
        projects->createProject(QStringLiteral("Lunar Module"));

        QTRY_COMPARE_WITH_TIMEOUT(created.count(), 2, 30000);
        QVERIFY(!manager.isMergeToNewProjectPending());
        const int otherId = created.at(0).at(0).toInt();
        const int mergeId = created.at(1).at(0).toInt();
        QCOMPARE(created.at(0).at(1).toString(), QStringLiteral("Lunar Module"));
        QCOMPARE(created.at(1).at(1).toString(), QStringLiteral("Lunar Module"));
        QVERIFY(otherId != mergeId);
        // The server made the merge's project last, as it answered it last.
        QVERIFY(mergeId > otherId);

        QVERIFY(s.app.server.waitForRequests("POST", QStringLiteral("/projects/:project_id/activities"), 1, 20000));
        const SRecordedRequest activity =
            s.app.server.requests("POST", QStringLiteral("/projects/:project_id/activities")).first();
        QCOMPARE(activity.param(QStringLiteral("project_id")).toInt(), mergeId);
        QCOMPARE(activity.formValue(QStringLiteral("description")), QStringLiteral("Worked on the train"));
        QTRY_COMPARE(activities->offlineActivityCount(), 0);
        QCOMPARE(descriptions->lastDescription(mergeId), QStringLiteral("Typed on the train"));
        QVERIFY(descriptions->descriptions(otherId).empty());
        QVERIFY(descriptions->descriptions(-1).empty());
    }

    // A failed creation gives the merge up: the offline data stays where it is.
    void failedCreationKeepsTheOfflineData()
    {
        MainWindowServices s(addProjects);
        addOfflineActivity(s);
        auto activities = s.app.manager->activityManager();
        MainWindowManager manager(s);
        s.app.server.setReply("POST", QStringLiteral("/projects"), SScriptedReply::respond(422, "{}"));
        QSignalSpy failed(s.app.manager->projectList().get(), &CAbstractProjectList::createProjectFailed);
        manager.mergeOfflineProjectData({true, 0, QStringLiteral("Skylab")});
        QVERIFY(manager.isMergeToNewProjectPending());
        QVERIFY(failed.wait(60000));
        QVERIFY(!manager.isMergeToNewProjectPending());
        // A later creation of the same name is not the merge's.
        s.app.server.clearReplies("POST", QStringLiteral("/projects"));
        QSignalSpy created(s.app.manager->projectList().get(), &CAbstractProjectList::projectCreated);
        s.app.manager->projectList()->createProject(QStringLiteral("Skylab"));
        QVERIFY(created.wait(20000));
        QTest::qWait(500);
        QCOMPARE(activities->offlineActivityCount(), 1);
        QCOMPARE(s.app.server.requests("POST", QStringLiteral("/projects/:project_id/activities")).size(), 0);
    }
};

QTEST_MAIN(TestMergeOfflineDataDialog)
#include "test_merge_offline_data_dialog.moc"
