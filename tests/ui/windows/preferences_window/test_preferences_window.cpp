// The preferences window on the program's real services: its tabs and their
// signed-in state, the binding of controls to the settings file, the control
// states while tracking a project (the real tracking manager), under the
// requirements that the server's project imposes, without a camera and
// without input monitoring, and the usage events it sends.
#include "PreferencesFixture.h"

#include "core/common/DeveloperEnvironment.h"
#include "support/FakeAnalyticsEndpoint.h"
#include "ui/windows/preferences_window/CPreferencesTabWidget.h"
#include "ui/windows/preferences_window/CShortcutEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QTabBar>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

// Chooses an item as the user does: the combo's list, a click on the item's row.
void choose(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
}

bool hasEvent(FakeAnalyticsEndpoint& endpoint, const QString& type, const QString& title)
{
    for (const QJsonObject& event : endpoint.events()) {
        const QJsonObject properties = event.value(QStringLiteral("properties")).toObject();
        if (event.value(QStringLiteral("event")).toString() == QStringLiteral("UI Control Interacted") &&
            properties.value(QStringLiteral("controlType")).toString() == type &&
            properties.value(QStringLiteral("title")).toString() == title)
            return true;
    }
    return false;
}

} // namespace

class TestPreferencesWindow : public QObject
{
    Q_OBJECT

    FakeAnalyticsEndpoint m_analytics;

private slots:
    void initTestCase()
    {
        QVERIFY(m_analytics.start());
        qputenv("PN_USAGE_ANALYTICS_URL", m_analytics.baseUrl().toUtf8());
    }

    void windowAndSignedInTabs()
    {
        PreferencesFixture f;
        CPreferencesWindow_Lin& w = *f.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(w.windowType(), WindowType::Preferences);
        QCOMPARE(w.minimumSize(), QSize(475, 350));
        QCOMPARE(w.maximumSize(), QSize(475, 350));
        QCOMPARE(w.styleSheet(),
                 QStringLiteral("QWidget { font-family: Roboto; font-size: 14px; } QTabBar { font-size: 12px; } "));
        auto* tabs = f.find<CPreferencesTabWidget>("c_tabWidget");
        QCOMPARE(tabs->count(), 6);
        QCOMPARE(tabs->currentIndex(), 0);
        for (int i = 0; i < 6; ++i) QVERIFY(!tabs->tabIcon(i).isNull());
        QVERIFY(f.find<QCheckBox>("c_checkForUpdates")->isHidden());
        // The scaling choice is out of the layout but present.
        QCOMPARE(f.find<QWidget>("c_otherTab")->layout()->indexOf(f.find<QComboBox>("c_scalingFactors")), -1);

        f.showWindow();
        const QList<bool> signedOut{false, false, false, true, false, true};
        for (int i = 0; i < 6; ++i) QCOMPARE(tabs->isTabEnabled(i), signedOut.at(i));

        f.app.signIn();
        for (int i = 0; i < 6; ++i) QVERIFY(tabs->isTabEnabled(i));
        QVERIFY(w.isVisible());

        // A click on a tab is reported with the tab's name.
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(5).center());
        QCOMPARE(tabs->currentIndex(), 5);
        QVERIFY(m_analytics.waitForEvents(1, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(hasEvent(m_analytics, QStringLiteral("Button"), QStringLiteral("Preferences Dialog Proxy Tab")), 10000);

        // Signing off closes the window.
        f.app.signOut();
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(!tabs->isTabEnabled(0));
    }

    void shortcutEditorIsNamedByItsLabel()
    {
        PreferencesFixture f;
        f.app.signIn();
        f.showWindow();
        f.find<QTabWidget>("c_tabWidget")->setCurrentIndex(4);
        auto* start = f.find<CShortcutEdit>("c_startTrackingKey");
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(start->isRecording());
        QTest::keyClick(start, Qt::Key_Escape);
        QVERIFY(!start->isRecording());
        // That Esc ended the recording only; the next one closes the window.
        QVERIFY(f.window->QWidget::isVisible());
        QTest::keyClick(start, Qt::Key_Escape);
        QTRY_VERIFY(!f.window->QWidget::isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(hasEvent(m_analytics, QStringLiteral("ShortcutEdit"),
                                          QStringLiteral("Preferences Dialog Start Tracking Shortcut")),
                                 10000);
    }

    void checkBoxWritesTheFileAndReviewFollows()
    {
        PreferencesFixture f;
        f.app.signIn();
        f.showWindow();
        auto* screenshots = f.find<QCheckBox>("c_allowScreenshots");
        auto* camerashots = f.find<QCheckBox>("c_allowCamerashots");
        auto* review = f.find<QCheckBox>("c_allowReviewImagesBeforeUpload");
        // No camera here: the real, empty camera list.
        QCOMPARE(f.find<QComboBox>("c_cameras")->count(), 0);
        QVERIFY(!camerashots->isEnabled());
        QVERIFY(camerashots->toolTip().contains(QStringLiteral("No camera present.")));
        QVERIFY(screenshots->isChecked());
        QVERIFY(review->isEnabled());
        QVERIFY(review->toolTip().contains(QStringLiteral("You are able to reject any individual image.")));

        QTest::mouseClick(screenshots, Qt::LeftButton, {}, QPoint(8, screenshots->height() / 2));
        QVERIFY(!screenshots->isChecked());
        QCOMPARE(f.iniValue(QStringLiteral("take-screenshots")).toString(), QStringLiteral("false"));
        QVERIFY(!review->isEnabled());
        QVERIFY(review->toolTip().contains(
            QStringLiteral("Screenshots and webcamshots are currently disabled so the review window will not show up.")));
        QTRY_VERIFY_WITH_TIMEOUT(
            hasEvent(m_analytics, QStringLiteral("Checkbox"), QStringLiteral("Preferences Dialog Take Screenshots")), 10000);

        QTest::mouseClick(screenshots, Qt::LeftButton, {}, QPoint(8, screenshots->height() / 2));
        QCOMPARE(f.iniValue(QStringLiteral("take-screenshots")).toString(), QStringLiteral("true"));
        QVERIFY(review->isEnabled());

        // A radio button writes its value.
        QTest::mouseClick(f.find<QRadioButton>("c_allMonitors"), Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(f.iniValue(QStringLiteral("screenshot-policy")).toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            hasEvent(m_analytics, QStringLiteral("RadioButton"), QStringLiteral("Preferences Dialog All Monitors")), 10000);
    }

    void comboWritesAndReportsAndFollowsOtherWriters()
    {
        PreferencesFixture f;
        f.app.signIn();
        f.showWindow();
        auto* intervals = f.find<QComboBox>("c_snapshotIntervals");
        QCOMPARE(intervals->currentText(), QStringLiteral("15 minutes"));
        choose(intervals, QStringLiteral("30 minutes"));
        QCOMPARE(f.iniValue(QStringLiteral("tracking-interval")).toInt(), 30);
        QTRY_VERIFY_WITH_TIMEOUT(hasEvent(m_analytics, QStringLiteral("ComboBox"),
                                          QStringLiteral("Preferences Dialog Tracking Interval 30 Minutes")),
                                 10000);

        // Changed elsewhere: shown at once; a double selects the int item and writes nothing back.
        QSignalSpy changes(f.settings.get(), &CAbstractSettingList::settingChanged);
        f.setting(TrackingInterval)->setValue(60.0);
        QCOMPARE(intervals->currentText(), QStringLiteral("1 hour"));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(f.setting(TrackingInterval)->value().typeId(), int(QMetaType::Double));
        f.setting(PlaySounds)->setValue(false);
        QVERIFY(!f.find<QCheckBox>("c_playSounds")->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(
            hasEvent(m_analytics, QStringLiteral("Checkbox"), QStringLiteral("Preferences Dialog Play Sounds")), 10000);

        // A value that matches no item leaves the choice and the setting alone.
        f.setting(IdleTimeout)->setValue(7);
        QCOMPARE(f.find<QComboBox>("c_idleTimeouts")->currentText(), QStringLiteral("10 minutes"));
        QCOMPARE(f.setting(IdleTimeout)->value().toInt(), 7);
    }

    void trackingLocksAndImposedRequirements()
    {
        // The user's own choices differ from what the audited project imposes.
        PreferencesFixture f({.prepare = [](CAbstractSettingList& s) {
            s.setting(TakeScreenshots)->setValue(false);
            s.setting(TrackingInterval)->setValue(30);
            s.setting(RandomizedTracking)->setValue(true);
        }});
        f.app.signIn();
        f.listProjects();
        f.showWindow();
        auto* intervals = f.find<QComboBox>("c_snapshotIntervals");
        auto* randomized = f.find<QCheckBox>("c_randomizedTracking");
        auto* keyboard = f.find<QCheckBox>("c_trackKeyboardHits");
        auto* mouse = f.find<QCheckBox>("c_trackMouseHits");
        auto* screenshots = f.find<QCheckBox>("c_allowScreenshots");
        const QList<QWidget*> locks{intervals, randomized, keyboard, mouse};
        const QString locked = CCommonPreferencesWindow::lockedWhileTrackingText();
        const QString forcefully = QStringLiteral(
            "This option is forcefully set and cannot be changed while tracking since you\u2019re working on a project "
            "with associated tracking requirements set by the client.");
        QVERIFY(f.find<QLabel>("c_keyboardTrackingWarning")->isHidden());
        QCOMPARE(intervals->currentText(), QStringLiteral("30 minutes"));

        // A project without requirements: the tracking settings are locked, the screenshot box is not.
        f.startTracking(f.plainProject);
        for (QWidget* control : locks) {
            QTRY_VERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
            QVERIFY2(control->toolTip().contains(locked), qPrintable(control->objectName()));
        }
        QVERIFY(screenshots->isEnabled());
        QVERIFY(!screenshots->isChecked());
        f.stopTracking();
        for (QWidget* control : locks) {
            QTRY_VERIFY2(control->isEnabled(), qPrintable(control->objectName()));
            QVERIFY2(!control->toolTip().contains(locked), qPrintable(control->objectName()));
        }

        // The audited project imposes screenshots every 10 minutes at fixed points.
        f.startTracking(f.demandingProject);
        QVERIFY(f.requirementsManager->trackingRequirements().enforced);
        QTRY_VERIFY(!screenshots->isEnabled());
        QVERIFY(screenshots->isChecked());
        QVERIFY(screenshots->toolTip().contains(forcefully));
        QCOMPARE(intervals->currentText(), QStringLiteral("10 minutes"));
        QVERIFY(intervals->toolTip().contains(QStringLiteral("forcefully set to '10 minutes'  and cannot be changed")));
        QVERIFY(!randomized->isChecked());
        QVERIFY(randomized->toolTip().contains(QStringLiteral("forcefully unset")));
        for (QWidget* control : locks) QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        // The file keeps the user's values while they are imposed.
        QCOMPARE(f.iniValue(QStringLiteral("take-screenshots")).toString(), QStringLiteral("false"));
        QCOMPARE(f.iniValue(QStringLiteral("tracking-interval")).toInt(), 30);

        // After the stop the user's values come back, every control enabled with its own explanation.
        f.stopTracking();
        for (QWidget* control : QList<QWidget*>{intervals, randomized, keyboard, mouse, screenshots})
            QTRY_VERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(!screenshots->isChecked());
        QVERIFY(randomized->isChecked());
        QCOMPARE(intervals->currentText(), QStringLiteral("30 minutes"));
        QVERIFY(intervals->toolTip().contains(QStringLiteral("Time interval at which to capture images.")));
        QVERIFY(randomized->toolTip().contains(QStringLiteral("Capture images at a random point")));
        QVERIFY(keyboard->toolTip().isEmpty());
        QVERIFY(screenshots->toolTip().isEmpty());
        QCOMPARE(f.iniValue(QStringLiteral("take-screenshots")).toString(), QStringLiteral("false"));
    }

    void failedInputMonitoring()
    {
        PreferencesFixture f({.fakeCamera = false, .fakeInputMonitor = true});
        f.app.signIn();
        f.showWindow();
        auto* warning = f.find<QLabel>("c_keyboardTrackingWarning");
        QVERIFY(!warning->pixmap().isNull());
        QCOMPARE(warning->pixmap().deviceIndependentSize().toSize(), QSize(15, 14));
        f.testInputMonitor->makeValid(false);
        QVERIFY(!warning->isHidden());
        QVERIFY(!f.find<QLabel>("c_mouseTrackingWarning")->isHidden());
        QVERIFY(warning->toolTip().contains(QStringLiteral("Failed to setup keyboard monitoring")));
        QVERIFY(!f.find<QCheckBox>("c_trackKeyboardHits")->isEnabled());
        QVERIFY(!f.find<QCheckBox>("c_trackMouseHits")->isEnabled());

        // Idle detection that needs the input monitor is switched off as well.
        f.testInputMonitor->setSystemIdleTimeSupported(false);
        f.setting(PlaySounds)->setValue(false);  // any change refreshes the window
        QVERIFY(!f.find<QComboBox>("c_idleTimeouts")->isEnabled());
        QVERIFY(f.find<QComboBox>("c_idleTimeouts")->toolTip().contains(QStringLiteral("idle timeout can't be detected")));

        f.testInputMonitor->makeValid(true);
        QVERIFY(warning->isHidden());
        QVERIFY(f.find<QCheckBox>("c_trackKeyboardHits")->isEnabled());
        QVERIFY(f.find<QComboBox>("c_idleTimeouts")->isEnabled());
    }

    void cameraPluggedInWhileShown()
    {
        PreferencesFixture f({.fakeCamera = true});
        f.app.signIn();
        f.setting(DefaultCamera)->setValue(QStringLiteral("Gone Cam"));
        f.showWindow();
        auto* cameras = f.find<QComboBox>("c_cameras");
        auto* camerashots = f.find<QCheckBox>("c_allowCamerashots");
        QVERIFY(!camerashots->isEnabled());
        f.testCameras->plug({QStringLiteral("Desk Cam"), QStringLiteral("Lid Cam")});
        QTRY_COMPARE_WITH_TIMEOUT(cameras->count(), 2, 5000);
        QVERIFY(camerashots->isEnabled());
        QVERIFY(camerashots->toolTip().isEmpty());
        QCOMPARE(cameras->itemText(0), QStringLiteral("Desk Cam (USB)"));
        // The stored camera is absent: the first is shown, nothing is written.
        QCOMPARE(cameras->currentIndex(), 0);
        QCOMPARE(f.setting(DefaultCamera)->value().toString(), QStringLiteral("Gone Cam"));
        choose(cameras, QStringLiteral("Lid Cam (USB)"));
        QCOMPARE(f.iniValue(QStringLiteral("default-camera")).toString(), QStringLiteral("Lid Cam"));

        // Hidden, the list is no longer re-read.
        f.window->close();
        const int refreshes = f.testCameras->refreshCount();
        QTest::qWait(1500);
        QCOMPARE(f.testCameras->refreshCount(), refreshes);
        f.showWindow();
        QCOMPARE(f.testCameras->refreshCount(), refreshes + 1);
    }

    void scalingWritesBeforeTheRestartQuestion()
    {
        PreferencesFixture f;
        qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
        f.showWindow();
        auto* scaling = f.find<QComboBox>("c_scalingFactors");
        QCOMPARE(scaling->currentText(), QStringLiteral("Auto"));
        RestartPromptAnswerer answerer;
        QVariant storedWhenAsked;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (QApplication::activeModalWidget()) storedWhenAsked = f.iniValue(QStringLiteral("scaling-factor"));
        });
        probe.start(10);
        choose(scaling, QStringLiteral("2"));
        QCOMPARE(answerer.answered, 1);
        QVERIFY(answerer.text.contains(QStringLiteral("Scaling factor has been changed.")));
        QCOMPARE(f.setting(ScalingFactor)->value().toDouble(), 2.0);
        QCOMPARE(f.iniValue(QStringLiteral("scaling-factor")).toDouble(), 2.0);
        QCOMPARE(storedWhenAsked.toDouble(), 2.0);
        QVERIFY(!qEnvironmentVariableIsSet("QT_AUTO_SCREEN_SCALE_FACTOR"));
        QVERIFY(!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"));
    }

    void intervalOverrideSnapsBack()
    {
        qputenv("PN_TRACKING_INTERVAL", "120");
        Util::readDeveloperEnvironment();
        {
            PreferencesFixture f;
            f.app.signIn();
            f.showWindow();
            auto* intervals = f.find<QComboBox>("c_snapshotIntervals");
            QCOMPARE(intervals->currentIndex(), 0);
            QCOMPARE(intervals->itemData(0).toDouble(), 2.0);
            const QVariant before = f.iniValue(QStringLiteral("tracking-interval"));
            choose(intervals, QStringLiteral("30 minutes"));
            QCOMPARE(intervals->currentIndex(), 0);
            QCOMPARE(f.setting(TrackingInterval)->value().toInt(), 15);
            QCOMPARE(f.iniValue(QStringLiteral("tracking-interval")), before);
        }
        qunsetenv("PN_TRACKING_INTERVAL");
        Util::readDeveloperEnvironment();
    }
};

QTEST_MAIN(TestPreferencesWindow)
#include "test_preferences_window.moc"
