// Which controls are enabled, which warnings show and why, and the three
// choices that are more than a plain binding: the camera, the scaling factor
// and the tracking interval under a developer override.
#include "ui/windows/preferences_window/common_preferences_window/CCommonPreferencesWindow.h"

#include "core/common/DeveloperEnvironment.h"
#include "tracking/input/CAbstractInputActivityMonitor.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/snapshots/image_shooter/CAbstractCameraList.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/preferences_window/CPreferencesWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

using namespace PN::Core::Settings;

void CCommonPreferencesWindow::updateControlStates()
{
    Ui::CPreferencesWindow* form = ui();
    const bool tracking = m_deps.get<CAbstractTrackingManager>()->isTracking();
    auto monitor = m_deps.get<CAbstractInputActivityMonitor>();
    const bool valid = monitor->isValid();

    const bool hasCamera = form->c_cameras->count() > 0;
    form->c_allowCamerashots->setEnabled(hasCamera);
    explain(form->c_allowCamerashots, hasCamera ? QString() : tr("No camera present."));

    if (form->c_allowScreenshots->isChecked() || form->c_allowCamerashots->isChecked()) {
        form->c_allowReviewImagesBeforeUpload->setEnabled(true);
        explain(form->c_allowReviewImagesBeforeUpload,
                tr("Show image review window before sending captured images to server. You are able to reject any "
                   "individual image."));
    } else {
        form->c_allowReviewImagesBeforeUpload->setEnabled(false);
        explain(form->c_allowReviewImagesBeforeUpload,
                tr("Screenshots and webcamshots are currently disabled so the review window will not show up."));
    }

    form->c_randomizedTracking->setEnabled(!tracking);
    form->c_snapshotIntervals->setEnabled(!tracking);
    if (tracking) {
        explain(form->c_snapshotIntervals, lockedWhileTrackingText());
        explain(form->c_randomizedTracking, lockedWhileTrackingText());
    } else {
        explain(form->c_snapshotIntervals, tr("Time interval at which to capture images."));
        explain(form->c_randomizedTracking, tr("Capture images at a random point within the tracking interval."));
    }

    if (monitor->isSystemIdleTimeSupported()) {
        form->c_trackKeyboardHits->setEnabled(valid && !tracking);
        form->c_trackMouseHits->setEnabled(valid && !tracking);
    } else {
        form->c_idleTimeouts->setEnabled(valid);
        form->c_resumeTrackingAfterIdle->setEnabled(valid);
        if (!valid) {
            const QString text = tr("Failed to setup keyboard and mouse monitoring, so idle timeout can't be detected.");
            explain(form->c_idleTimeouts, text);
            explain(form->c_resumeTrackingAfterIdle, text);
            form->c_trackKeyboardHits->setEnabled(false);
            form->c_trackMouseHits->setEnabled(false);
        } else {
            form->c_trackKeyboardHits->setEnabled(!tracking);
            form->c_trackMouseHits->setEnabled(!tracking);
        }
    }

    if (valid) {
        form->c_keyboardTrackingWarning->hide();
        form->c_mouseTrackingWarning->hide();
        explain(form->c_trackKeyboardHits, tracking ? lockedWhileTrackingText() : QString());
        explain(form->c_trackMouseHits, tracking ? lockedWhileTrackingText() : QString());
    } else {
        form->c_keyboardTrackingWarning->show();
        explain(form->c_keyboardTrackingWarning,
                tr("Failed to setup keyboard monitoring, so keyboard hits can't be detected."));
        form->c_mouseTrackingWarning->show();
        explain(form->c_mouseTrackingWarning, tr("Failed to setup mouse monitoring, so mouse clicks can't be detected."));
    }

    if (!tracking) {
        form->c_allowScreenshots->setEnabled(true);
        explain(form->c_allowScreenshots, QString());
        return;
    }
    const QString enforced = enforcedRequirementText();
    // isVisible is false while the window itself is hidden; the label's own flag is what counts.
    if (isEnforced(TrackKeyboardHits) && form->c_keyboardTrackingWarning->isHidden())
        explain(form->c_trackKeyboardHits, enforced.arg(tr("set")));
    if (isEnforced(TrackMouseClicks)) explain(form->c_trackMouseHits, enforced.arg(tr("set")));
    if (isEnforced(TakeScreenshots)) {
        form->c_allowScreenshots->setEnabled(false);
        explain(form->c_allowScreenshots, enforced.arg(tr("set")));
    } else {
        form->c_allowScreenshots->setEnabled(true);
    }
    if (isEnforced(TrackingInterval)) {
        explain(form->c_snapshotIntervals,
                enforced.arg(QStringLiteral("set to '") + settingValue(TrackingInterval).toString() +
                             QStringLiteral(" minutes' ")));
    }
    if (isEnforced(RandomizedTracking)) explain(form->c_randomizedTracking, enforced.arg(tr("unset")));
}

void CCommonPreferencesWindow::onComboIndexChanged(QComboBox* box, Id id)
{
    if (id == TrackingInterval && Util::hasTrackingIntervalOverride()) {
        ui()->c_snapshotIntervals->setCurrentIndex(0);
        return;
    }
    // A load selects the stored value: writing it back (never as imposed) would
    // turn a value that a project's requirements impose into the user's own.
    if (box->currentData() == settingValue(id)) return;
    setSetting(id, box->currentData());
    if (id != ScalingFactor) return;
    // A restarted copy inherits this environment; without these it applies the new setting at start-up.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    CWinUtil::promptRestart(tr("Scaling factor has been changed."));
}

void CCommonPreferencesWindow::initCameraChoices()
{
    auto cameras = m_deps.get<CAbstractCameraList>();
    fillCameraChoices(cameras->cameraNames());
    connect(cameras.get(), &CAbstractCameraList::cameraListChanged, this, [this](const QStringList& names) {
        fillCameraChoices(names);
        updateControlStates();
    });
}

void CCommonPreferencesWindow::fillCameraChoices(const QStringList& names)
{
    auto cameras = m_deps.get<CAbstractCameraList>();
    ChoiceItemList choices;
    for (const QString& name : names) choices.append(SChoiceItem{name, cameras->cameraDisplayName(name)});
    bindComboBox(ui()->c_cameras, DefaultCamera, choices);
}
