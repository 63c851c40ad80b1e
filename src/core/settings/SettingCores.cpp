#include "core/settings/SettingCores.h"

#include "build_config.h"

#include <QPointF>
#include <QVariantList>

namespace PN::Core::Settings {

namespace {

constexpr int controlKey = 16777249;   // Qt::Key_Control
constexpr int metaKey = 16777250;      // Qt::Key_Meta

QVariant hotkey(int letter)
{
    return QVariantList{controlKey, metaKey, letter};
}

CSettingCore core(Id id, const char* key, const QVariant& defaultValue, bool localOnly = false,
                  const QString& scrambleKey = QString())
{
    return CSettingCore(id, QString::fromUtf8(key), defaultValue, localOnly, scrambleKey);
}

std::vector<CSettingCore> makeSettingCores()
{
    return {
        core(TrackingInterval, "tracking-interval", 15),
        core(ActivityDescriptionInterval, "activity-description-interval", 30),
        core(ImageReviewingTime, "image-reviewing-time", 10),
        core(RememberMe, "remember-me", true),
        core(RememberedEmail, "remembered-email", QString(), true),
        core(RememberedAccessToken, "remembered-access-token", QString(), true),
        core(ScreenshotPolicy, "screenshot-policy", 1),
        core(ReviewImagesBeforeUpload, "review-images-before-upload", true),
        core(TakeScreenshots, "take-screenshots", true),
        core(TakeCamerashots, "take-camerashots", false),
        core(ShowTour, "show-tour", true, true),
        core(PlaySounds, "play-sounds", true),
        core(StartTrackingHotkey, "start-tracking-hotkey", hotkey(83)),
        core(StopTrackingHotkey, "stop-tracking-hotkey", hotkey(88)),
        core(ShowActivityWindowHotkey, "show-activity-window-hotkey", hotkey(77)),
        core(ShowProjectListHotkey, "show-project-list-hotkey", hotkey(72)),
        core(RemoveImagesInReviewHotkey, "remove-images-in-review-hotkey", hotkey(82)),
        core(AutomaticallyCheckForUpdates, "automatically-check-for-updates", true),
        core(ActivityDescriptionOnTrackingEnd, "activity-description-on-tracking-end", true),
        core(ActivityDescriptionOnTrackingStart, "activity-description-on-tracking-start", true),
        core(DefaultCamera, "default-camera", QString()),
        core(RandomizedTracking, "randomized-tracking", false),
        core(BlurScreenshots, "blur-screenshots", false),
        core(BlurWebcamshots, "blur-webcamshots", false),
        core(ActivityDialogLastPosition, "activity-dialog-last-position", QPointF(0, 0), true),
        core(ActivityDialogScreenNumber, "activity-dialog-screen-number", 0),
        core(IdleTimeout, "idle-timeout", 10),
        core(ResumeTrackingAfterIdle, "resume-tracking-after-idle", true),
        core(TrackKeyboardHits, "track-keyboard-hits", false),
        core(TrackMouseClicks, "track-mouse-clicks", false),
        core(SendUsageStatistics, "send-usage-statistics", true),
        core(TrackApplications, "track-applications", false),
        core(ScalingFactor, "scaling-factor", 0),
        core(ActivityAutoComplete, "activity-auto-complete", true),
        core(ProxySetting, "proxy-setting", 0),
        core(ProxyType, "proxy-type", 0),
        core(ProxyServer, "proxy-server", QString()),
        core(ProxyPort, "proxy-port", 8080),
        core(ProxyAuthenticate, "proxy-authenticate", false),
        core(ProxyUsername, "proxy-username", QString(), true),
        core(ProxyPassword, "proxy-password", QString(), true,
             QString::fromUtf8(PN_BUILD_PROXY_PASSWORD_SCRAMBLE_KEY)),
        core(ProjectSorting, "project-sorting", 0),
        CSettingCore(NullSetting, QString(), QVariant(), true, QString()),
    };
}

} // namespace

const std::vector<CSettingCore> settingCores = makeSettingCores();

const QString defaultAvatarPath = QStringLiteral(":/images/dumb-avatar.png");

} // namespace PN::Core::Settings
