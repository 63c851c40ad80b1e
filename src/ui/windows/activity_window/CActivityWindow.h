#pragma once
// The small always-on-top popup in which the user says what they work on.
// Active it has the focus (ENTER submits, ESC dismisses) and lists up to three
// remembered descriptions to pick, delete or complete inline; passive (a
// reminder) it only names the hot key that focuses it and fades out after 10 s.
// It reopens where the user last put it, relative to that monitor.
#include "core/api/RemovedProject.h"
#include "core/api/SProject.h"

#include "ui/windows/CBasicWindowQt.h"

#include <QPointF>
#include <climits>
#include <QString>
#include <QTimer>
#include <di++/di++>
#include <functional>
#include <vector>

class CAbstractApiServerAvailabilityChecker;
class CAbstractDescriptionStorage;
class CAbstractProjectList;
class CAbstractSettingList;
class CAbstractTrackingManager;
class CAbstractUsageTracker;
class CTextEdit;
class CUser;
class QAction;
class QActionGroup;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QPushButton;

class CActivityWindow : public CBasicWindowQt
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractSettingList, CAbstractTrackingManager, CAbstractUsageTracker,
                          CAbstractApiServerAvailabilityChecker, CAbstractDescriptionStorage, CAbstractProjectList>;
    using MonitorGeometries = std::function<std::vector<QRect>()>;

    // The monitor rectangles come from the desktop unless a test gives its own.
    explicit CActivityWindow(const Deps& deps, MonitorGeometries monitors = {});
    ~CActivityWindow() override;

    WindowType windowType() const override { return WindowType::ActivityPopup; }
    bool canShow(const QVariant& showParam) override;
    bool shouldActivate(const QVariant&) override { return !m_passive; }
    void setShowParam(const QVariant& showParam) override;
    void init() override;
    void show() override;
    void close() override;

    bool isPassive() const { return m_passive; }
    ActivityPopupReason reason() const { return m_reason; }
    PN::Api::ProjectId projectId() const { return m_projectId; }
    int selectedLine() const { return m_selectedLine; }
    QMenu* reminderMenu() const { return m_reminderMenu; }
    // Where the popup goes inside monitor S; public for the placement tests.
    QPoint clampToScreen(int x, int y, const QRect& screen) const;

public slots:
    void savePosition(int x, int y);
    void savePosition(int x);
    void savePosition();
    void onReminderTriggered(const QAction* action, bool checked);
    void syncWithSettings();
    void onShowReminderDialogClicked();
    void onScreenResized();
    void onReminderTimerTimeout();
    void onTrackingStopped();
    void onProjectsRemoved(PN::Api::RemovedProjectList removedProjects);
    void updateBranding();
    void doClose();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Form and modes.
    void buildForm();
    void buildReminderMenu();
    void setPassive(bool passive);
    void setTitle(ActivityPopupReason reason);
    void applyFocusMode();
    void restartAutoCloseTimer();
    void loadDescription();
    void submitDescription();
    bool hasFocusInside() const;
    void track(const char* kind, const QByteArray& name);

    // Autocomplete and keys (CActivityWindowAutoComplete.cpp).
    void updateAutoComplete(bool requery);
    void refreshSelection();
    void updateLineText(int index);
    void onLineHovered(int index, bool entered);
    void onLineClicked(int index, const QPoint& globalPos);
    void onTextEditKeyPress(QKeyEvent* event);
    void handleTextKey(QKeyEvent* event);
    bool isValidSelection() const;
    int shownLineCount() const;
    void fitEditHeight();

    // Placement (CActivityWindowPlacement.cpp).
    void restorePosition();
    QRect savedScreenGeometry() const;
    std::pair<int, QRect> currentScreenInfo() const;

    Deps m_deps;
    MonitorGeometries m_monitors;
    bool m_passive = true;
    ActivityPopupReason m_reason = ActivityPopupReason::None;
    PN::Api::ProjectId m_projectId = 0;
    QMenu* m_reminderMenu = nullptr;
    QActionGroup* m_intervalActions = nullptr;
    QAction* m_startAction = nullptr;
    QAction* m_stopAction = nullptr;
    QTimer m_autoCloseTimer;
    QTimer m_savePositionTimer;
    QPoint m_lastMovePosition;
    QPoint m_restoredPosition{INT_MIN, INT_MIN};
    QPropertyAnimation* m_fadeOut = nullptr;
    QString m_focusHotkeyText;
    QString m_stashedText;

    std::vector<QString> m_entries;
    bool m_moreEntries = false;
    QString m_headerText;
    int m_selectedLine = -1;
    bool m_linesUpdating = false;
    size_t m_previousLineCount = size_t(-1);

    QFrame* c_containerFrame = nullptr;
    QLabel* c_brandingLabel = nullptr;
    QLabel* c_brandingIcon = nullptr;
    QLabel* c_trackingActivityLabel = nullptr;
    QLabel* c_keyboardHelpLabel = nullptr;
    CTextEdit* c_activityTextEdit = nullptr;
    QPushButton* c_dropDownMenuButton = nullptr;
    QWidget* c_autoCompleteContainer = nullptr;
    QLabel* c_autoCompleteHeader = nullptr;
    QLabel* c_autoCompleteFooter = nullptr;
    QWidget* m_lineContainers[3] = {};
    QLabel* m_lineLabels[3] = {};
};
