// The activity popup as the GUI root opens it around a tracked stretch of
// work: the real tracking manager starts and stops, the popup asks for the
// description, the user types into it with real X key presses (xdotool), and
// the main window's header shows what was typed.
#include "RealServicesGui.h"
#include "core/settings/SettingIds.h"
#include "ui/widgets/CTextEdit.h"
#include "ui/widgets/XPointer.h"
#include "ui/windows/CAbstractWindow.h"
#include "ui/windows/CAbstractWindowManager.h"

#include <QLabel>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

namespace {

bool typeText(const QString& text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), text});
}

bool key(const QString& name)
{
    return xdotool({QStringLiteral("key"), name});
}

} // namespace

class TestGuiActivityFlow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        m_gui.reset();
        m_app.reset();
    }
    void describedAtStartShownInTheHeaderAskedAgainAtAnEmptyStop();

private:
    QWidget* window(WindowType type)
    {
        return dynamic_cast<QWidget*>(m_gui->windowManager()->window(type));
    }
    CTextEdit* edit() { return window(WindowType::ActivityPopup)->findChild<CTextEdit*>(QStringLiteral("c_activityTextEdit")); }
    // The popup once the GUI root opened it with the keyboard focus.
    QWidget* activePopup()
    {
        if (!QTest::qWaitFor([this] { return window(WindowType::ActivityPopup) && window(WindowType::ActivityPopup)->isVisible(); }, 20000))
            return nullptr;
        return QTest::qWaitForWindowActive(window(WindowType::ActivityPopup), 10000) ? window(WindowType::ActivityPopup) : nullptr;
    }

    std::unique_ptr<AppFixture> m_app;
    std::unique_ptr<RealServicesGuiManager> m_gui;
};

void TestGuiActivityFlow::describedAtStartShownInTheHeaderAskedAgainAtAnEmptyStop()
{
    QVERIFY(parkPointer());
    m_app = std::make_unique<AppFixture>();
    AppFixture& app = *m_app;
    const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
    const int undescribed = app.backend->addProject(QStringLiteral("Gemini"), app.userId);
    app.start();
    app.signIn();
    app.manager->projectListUpdater()->forceUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(app.manager->projectList()->count() >= 2, 20000);
    const auto settings = app.manager->settingList();
    settings->setting(Settings::ActivityDescriptionOnTrackingStart)->setValue(true);
    settings->setting(Settings::ActivityDescriptionOnTrackingEnd)->setValue(true);
    m_gui = std::make_unique<RealServicesGuiManager>(realGuiDeps(app), std::make_shared<UnshownTrayIcon>());
    m_gui->init();
    m_gui->windowManager()->showWindow(WindowType::MainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(window(WindowType::MainWindow)));
    auto* header = window(WindowType::MainWindow)->findChild<QLabel*>(QStringLiteral("c_mainWindowActivityName"));
    QVERIFY(header);

    // Tracking starts: the popup asks for the new activity's description.
    const auto tracking = app.manager->trackingManager();
    tracking->requestStart(projectId, QString(), false);
    QWidget* popup = activePopup();
    QVERIFY(popup);
    QCOMPARE(popup->objectName(), QStringLiteral("activityWindow"));
    QCOMPARE(popup->windowTitle(), QStringLiteral("New Activity Description"));
    QVERIFY(typeText(QStringLiteral("Fixing the build")));
    QTRY_COMPARE(edit()->toPlainText(), QStringLiteral("Fixing the build"));
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_VERIFY(!popup->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(header->text(), QStringLiteral("Fixing the build"), 10000);
    QVERIFY(header->isVisible());

    // A stop with a description remembered for the project asks nothing.
    tracking->requestStop();
    QTest::qWait(500);
    QVERIFY(!popup->isVisible());

    // A stop of a project with no description remembered asks about the
    // completed activity and brings back what was typed before the stop.
    tracking->requestStart(undescribed, QString(), false);
    QVERIFY(activePopup());
    const auto activity = tracking->activityId();
    QVERIFY(typeText(QStringLiteral("Half done")));
    QTRY_COMPARE(edit()->toPlainText(), QStringLiteral("Half done"));
    tracking->requestStop();
    QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(), QStringLiteral("Completed Activity Description"), 20000);
    QVERIFY(activePopup());
    QCOMPARE(edit()->toPlainText(), QStringLiteral("Half done"));
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_VERIFY(!popup->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(app.manager->activityManager()->activityDescription(activity),
                              QStringLiteral("Half done"), 10000);
}

QTEST_MAIN(TestGuiActivityFlow)
#include "test_gui_activity_flow.moc"
