// The services fixture the UI tests stand on: the real composition root signs
// in against the fake server, lists the user's projects and signs out.
#include "core/projects/CAbstractProjectList.h"
#include "support/AppFixture.h"

#include <QApplication>

using namespace PN::Test;

class TestAppFixture : public QObject
{
    Q_OBJECT

private slots:
    void signInListsProjectsAndSignsOut()
    {
        AppFixture app;
        app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        app.signIn();
        QVERIFY(app.manager->user()->isAuthenticated());
        auto projects = app.manager->projectList();
        projects->update();
        QTRY_VERIFY_WITH_TIMEOUT(projects->count() >= 1, 20000);
        bool found = false;
        for (const auto& project : projects->items())
            found = found || project.name == QStringLiteral("Apollo");
        QVERIFY(found);
        app.signOut();
        QVERIFY(!app.manager->user()->isAuthenticated());
    }
};

QTEST_MAIN(TestAppFixture)
#include "test_app_fixture.moc"
