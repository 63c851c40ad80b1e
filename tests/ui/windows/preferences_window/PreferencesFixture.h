#pragma once
// The preferences window built from the program's real services (AppFixture:
// composition root, fake API server, keyring), with the real tracking manager
// and the real tracking requirements manager. The server holds two projects of
// the user: a plain one and one whose requirements impose screenshots every
// 10 minutes. The camera list and the input monitor are the real ones unless a
// test asks for the fakes (a present camera, failed input monitoring).
#include "core/projects/CAbstractProjectList.h"
#include "core/settings/CSetting.h"
#include "support/AppFixture.h"
#include "support/CTestCameraList.h"
#include "support/CTestInputMonitor.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "ui/windows/preferences_window/CPreferencesWindow_Lin.h"

#include <QJsonObject>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <functional>

namespace PN::Test {

struct SPreferencesOptions
{
    bool fakeCamera = false;
    bool fakeInputMonitor = false;
    // Runs on the real settings before the window is built.
    std::function<void(CAbstractSettingList&)> prepare = nullptr;
};

class PreferencesFixture
{
public:
    explicit PreferencesFixture(SPreferencesOptions options = {})
    {
        plainProject = app.backend->addProject(QStringLiteral("Voyager"), app.userId);
        demandingProject = app.backend->addProject(
            QStringLiteral("Audited"), app.userId,
            QJsonObject{{QStringLiteral("screenshots"), true}, {QStringLiteral("screenshots_interval"), 10},
                        {QStringLiteral("keyboard"), true}, {QStringLiteral("mouse"), true},
                        {QStringLiteral("manual_time_entry"), true}});
        app.start();
        auto m = app.manager;
        settings = m->settingList();
        if (options.prepare) options.prepare(*settings);
        trackingManager = m->trackingManager();
        requirementsManager = m->trackingRequirementsManager();
        if (options.fakeCamera) {
            testCameras = std::make_shared<CTestCameraList>();
            cameras = testCameras;
        } else {
            cameras = m->cameraList();
        }
        if (options.fakeInputMonitor) {
            testInputMonitor = std::make_shared<CTestInputMonitor>(CAbstractInputActivityMonitor::Deps(settings));
            inputMonitor = testInputMonitor;
        } else {
            inputMonitor = m->inputMonitor();
        }
        window = std::make_unique<CPreferencesWindow_Lin>(CPreferencesWindow_Lin::Deps(
            settings, inputMonitor, m->softwareUpdater(), cameras, m->shortcutManager(), m->user(), trackingManager,
            m->networkAccessManager(), m->usageTracker()));
    }

    ~PreferencesFixture()
    {
        window.reset();
        // The composition root tears its services down in its own order: no
        // pointer of ours may keep one alive past it.
        trackingManager.reset();
        requirementsManager.reset();
        cameras.reset();
        inputMonitor.reset();
        settings.reset();
        app.quit();
    }

    template <typename T>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QLatin1StringView(name));
    }

    CSetting* setting(PN::Core::Settings::Id id) const { return settings->setting(id); }

    // The settings file as written, read back from disk.
    QVariant iniValue(const QString& key) const
    {
        QSettings file(app.settingsPath(), QSettings::IniFormat);
        return file.value(key);
    }
    bool iniContains(const QString& key) const
    {
        QSettings file(app.settingsPath(), QSettings::IniFormat);
        return file.contains(key);
    }

    // Signed in: the server's projects in the program's list.
    void listProjects()
    {
        auto projects = app.manager->projectList();
        projects->update();
        QTRY_VERIFY_WITH_TIMEOUT(projects->contains(plainProject) && projects->contains(demandingProject), 20000);
    }

    // Tracks a project through the real tracking manager, which applies its requirements.
    void startTracking(int project)
    {
        trackingManager->requestStart(project, QStringLiteral("Checking the preferences"));
        QTRY_VERIFY_WITH_TIMEOUT(trackingManager->isTracking(), 20000);
        QCOMPARE(trackingManager->projectId(), project);
    }

    void stopTracking()
    {
        trackingManager->requestStop();
        QTRY_VERIFY_WITH_TIMEOUT(!trackingManager->isTracking(), 20000);
    }

    void showWindow()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), 10000));
    }

    AppFixture app;
    std::shared_ptr<CAbstractSettingList> settings;
    int plainProject = 0;
    int demandingProject = 0;
    std::shared_ptr<CAbstractTrackingManager> trackingManager;
    std::shared_ptr<CAbstractTrackingRequirementsManager> requirementsManager;
    std::shared_ptr<CAbstractCameraList> cameras;
    std::shared_ptr<CTestCameraList> testCameras;
    std::shared_ptr<CAbstractInputActivityMonitor> inputMonitor;
    std::shared_ptr<CTestInputMonitor> testInputMonitor;
    std::unique_ptr<CPreferencesWindow_Lin> window;
};

// Answers the next restart question with "No" and keeps its text.
class RestartPromptAnswerer : public QObject
{
public:
    RestartPromptAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->text();
            box->button(QMessageBox::No)->click();
            ++answered;
        });
        m_timer.start(50);
    }

    QString text;
    int answered = 0;

private:
    QTimer m_timer;
};

} // namespace PN::Test
