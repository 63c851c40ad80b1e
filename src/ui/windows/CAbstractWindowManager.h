#pragma once
// Every top-level window is reached through the window manager: one window per
// type, created on first demand and shown through one fixed sequence.
#include <QObject>
#include <QVariant>
#include <memory>

class CAbstractWindow;
class CBasicWindowDelegate;

// The window types, one window per type. The numbers are the ones the log and
// the per-type settings of the windows know.
enum class WindowType : int {
    None = -1,          // a window that names no type
    MainWindow = 0,
    ActivityPopup = 1,
    Reminder = 2,       // no window exists for it and nothing asks for it
    Login = 3,          // the login dialog, or the offline one without the server
    Tour = 4,
    SnapshotReview = 5,
    TrayWindow = 6,
    About = 7,
    Preferences = 8,
};

// The main window's show parameter: the page to show.
enum class MainWindowPage : int { ProjectList = 5, ManualTimeEntry = 6, CreateProject = 7 };

// The activity popup's show parameter: why it is shown.
enum class ActivityPopupReason : int {
    None = -1,          // not shown yet
    TrackingStart = 23,
    HotkeyOrMenu = 24,
    Reminder = 25,
    TrackingStopWithoutDescription = 26,
};

// Show parameters travel in a QVariant as their numbers.
template <typename Enum>
QVariant toShowParam(Enum value)
{
    return QVariant(qToUnderlying(value));
}

class CAbstractWindowManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractWindowManager() override = default;

    virtual void showWindow(WindowType windowType, const QVariant& param = QVariant()) = 0;
    virtual void hideWindow(WindowType windowType) = 0;
    // The existing window of the type or null; never creates one.
    virtual CAbstractWindow* window(WindowType windowType) const = 0;
    virtual bool isWindowVisible(WindowType windowType) const = 0;
    virtual std::shared_ptr<CBasicWindowDelegate> delegate() const = 0;
    virtual void bringApplicationForward() = 0;
    virtual void refreshLoginWindow() = 0;

public slots:
    virtual void showMergeOfflineDataDialog() = 0;

signals:
    void windowCreated(CAbstractWindow& window);
    void beforeWindowShown(CAbstractWindow& window, QVariant param);
    void afterWindowShown(CAbstractWindow& window, QVariant param);
};
