#pragma once
// Ids of the user settings. Every component addresses a setting by its id,
// never by its file key. Ids 17 to 23, 28 and 29 name no setting (17 to 23 are
// kept free for the developer-mode hot keys); NullSetting stands for every id
// that names none.
#include <QMetaType>

namespace PN::Core::Settings {

enum Id : int {
    TrackingInterval = 0,
    ActivityDescriptionInterval = 1,
    ImageReviewingTime = 2,
    RememberMe = 3,
    RememberedEmail = 4,
    RememberedAccessToken = 5,
    ScreenshotPolicy = 6,
    ReviewImagesBeforeUpload = 7,
    TakeScreenshots = 8,
    TakeCamerashots = 9,
    ShowTour = 10,
    PlaySounds = 11,
    StartTrackingHotkey = 12,
    StopTrackingHotkey = 13,
    ShowActivityWindowHotkey = 14,
    ShowProjectListHotkey = 15,
    RemoveImagesInReviewHotkey = 16,
    AutomaticallyCheckForUpdates = 24,
    ActivityDescriptionOnTrackingEnd = 25,
    ActivityDescriptionOnTrackingStart = 26,
    DefaultCamera = 27,
    RandomizedTracking = 30,
    BlurScreenshots = 31,
    BlurWebcamshots = 32,
    ActivityDialogLastPosition = 33,
    ActivityDialogScreenNumber = 34,
    IdleTimeout = 35,
    ResumeTrackingAfterIdle = 36,
    TrackKeyboardHits = 37,
    TrackMouseClicks = 38,
    SendUsageStatistics = 39,
    TrackApplications = 40,
    ScalingFactor = 41,
    ActivityAutoComplete = 42,
    ProxySetting = 43,
    ProxyType = 44,
    ProxyServer = 45,
    ProxyPort = 46,
    ProxyAuthenticate = 47,
    ProxyUsername = 48,
    ProxyPassword = 49,
    ProjectSorting = 50,
    NullSetting = 51,

    FirstId = TrackingInterval,
    LastId = ProjectSorting
};

} // namespace PN::Core::Settings

Q_DECLARE_METATYPE(PN::Core::Settings::Id)
