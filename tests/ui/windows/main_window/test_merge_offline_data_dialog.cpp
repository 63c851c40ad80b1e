// The dialog that merges offline work, on the real services: the summary of
// the offline activities, the choices and the OK rule, closing on tracking,
// and a merge into a new project as the window manager performs it.
#include "MainWindowServices.h"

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
    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    activities->setClock([start] { return start; });
    const auto id = activities->createActivity(-1, QStringLiteral("Worked on the train"), false);
    activities->setClock([start] { return start.addSecs(45); });
    activities->updateEndTime(id);
    activities->finishActivity(id);
    activities->setClock([] { return QDateTime::currentDateTime(); });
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

    // What the window manager does on acceptance: create the project, then merge into it.
    void mergeIntoANewProject()
    {
        MainWindowServices s(addProjects);
        addOfflineActivity(s);
        Dialog d(s);
        auto projects = s.app.manager->projectList();
        auto activities = s.app.manager->activityManager();
        QString pendingName;
        QObject::connect(&d.dialog, &QDialog::accepted, [&] {
            pendingName = d.dialog.mergeTarget().projectName;
            projects->createProject(pendingName);
        });
        QObject::connect(projects.get(), &CAbstractProjectList::projectCreated, [&](PN::Api::ProjectId id, const QString& name) {
            if (name == pendingName)
                activities->mergeOfflineData(id, name);
        });
        d.click(d.newChoice());
        d.name()->setText(QStringLiteral(" Lunar Module "));
        s.app.server.clearRequests();
        d.dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(s.usage->events.last(), QStringLiteral("Button/Merge Offline Project Accepted"));
        QVERIFY(!d.dialog.isVisible());

        QVERIFY(s.app.server.waitForRequests("POST", QStringLiteral("/projects"), 1, 20000));
        QCOMPARE(s.app.server.requests("POST", QStringLiteral("/projects")).first().formValue(QStringLiteral("name")),
                 QStringLiteral("Lunar Module"));
        QTRY_VERIFY_WITH_TIMEOUT(s.projectId(QStringLiteral("Lunar Module")) > 0, 20000);
        const int newId = s.projectId(QStringLiteral("Lunar Module"));
        QVERIFY(s.app.server.waitForRequests("POST", QStringLiteral("/projects/:project_id/activities"), 1, 20000));
        const SRecordedRequest created =
            s.app.server.requests("POST", QStringLiteral("/projects/:project_id/activities")).first();
        QCOMPARE(created.param(QStringLiteral("project_id")).toInt(), newId);
        QCOMPARE(created.formValue(QStringLiteral("description")), QStringLiteral("Worked on the train"));
        QTRY_COMPARE(activities->offlineActivityCount(), 0);
    }
};

QTEST_MAIN(TestMergeOfflineDataDialog)
#include "test_merge_offline_data_dialog.moc"
