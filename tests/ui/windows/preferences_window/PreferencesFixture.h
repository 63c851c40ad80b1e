#pragma once
// The preferences window built from the program's real services (AppFixture:
// composition root, fake API server, keyring). The tracking manager is a small
// stand-in; the camera list and the input monitor are the real ones unless a
// test asks for the fakes (a present camera, failed input monitoring).
#include "core/settings/CSetting.h"
#include "support/AppFixture.h"
#include "support/CTestCameraList.h"
#include "support/CTestInputMonitor.h"
#include "support/CTestTrackingManager.h"
#include "ui/windows/preferences_window/CPreferencesWindow_Lin.h"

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
        app.start();
        auto m = app.manager;
        settings = m->settingList();
        if (options.prepare) options.prepare(*settings);
        trackingManager = std::make_shared<CTestTrackingManager>();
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

    void showWindow()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), 10000));
    }

    AppFixture app;
    std::shared_ptr<CAbstractSettingList> settings;
    std::shared_ptr<CTestTrackingManager> trackingManager;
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
