#pragma once
// The signed-in user's projects as custom-painted rows in the order of the
// page's sort box, holding the selection that the tracking button starts. Left
// click selects (on release), arrow keys move the selection, dragging scrolls
// with inertia; the three-dots handle of an own project opens "Edit..." (rename
// in place) and "Delete". The offline project (-1) is always the first row and
// carries a "Sync" button. Painting and tooltips: CProjectListViewPaint.cpp.
#include "core/api/RemovedProject.h"
#include "core/api/SProject.h"

#include <QIcon>
#include <QPair>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <di++/di++>
#include <memory>

class CAbstractActivityManager;
class CAbstractApiServerAvailabilityChecker;
class CAbstractProjectList;
class CAbstractTimeDurationStringifier;
class CAbstractTrackingManager;
class CAbstractUploadMonitor;
class CAbstractUsageTracker;
class CAbstractWorkLog;
class CCachedSvgRenderer;
class CCreateEditProjectWidget;
class CFeedbackButton;
class CUser;
class QLabel;
class QMenu;
class QPainter;
class QScrollArea;
class QSvgRenderer;
class QSvgWidget;

class CProjectListView : public QWidget
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractProjectList, CAbstractWorkLog, CAbstractTrackingManager, CUser,
                          CAbstractUploadMonitor, CAbstractTimeDurationStringifier,
                          CAbstractApiServerAvailabilityChecker, CAbstractActivityManager, CAbstractUsageTracker>;

    static constexpr int rowPitch = 34;
    static constexpr int rowHeight = 29;

    CProjectListView(QScrollArea* scrollArea, const Deps& deps);
    ~CProjectListView() override;

    void selectProject(PN::Api::ProjectId id, bool ensureVisible);
    PN::Api::ProjectId selectedProjectId() const { return m_selectedProjectId; }
    void clearSelection();
    PN::Api::ProjectList orderedProjects() const;
    // 0 in the gap under a row, above the first and below the last row.
    PN::Api::ProjectId projectIdAt(const QPoint& point) const;
    int listHeight() const;
    int sortingMethod() const { return m_sortingMethod; }
    bool isEditorOpen() const { return m_editorOpen; }

    // Asks before deleting; deletes only own projects while the server is available.
    void confirmDeleteProject(PN::Api::ProjectId id);
    // The hint shows exactly when the received list is empty.
    void updateHint();
    void hideHint();

    CCreateEditProjectWidget* nameEditor() const { return m_nameEditor; }
    QMenu* contextMenu() const { return m_contextMenu; }
    CFeedbackButton* syncButton() const { return m_syncButton; }
    QLabel* loaderLabel() const { return m_loaderLabel; }
    QSvgWidget* noProjectsHint() const { return m_noProjectsHint; }
    QTimer* inertiaTimer() { return &m_inertiaTimer; }

signals:
    void projectSelected(PN::Api::ProjectId projectId);
    void showCreateProjectInputRequested();
    void toggleTrackingRequested();
    void keyUpPressedOnFirstItem();
    void offlineProjectSyncRequested();
    void editProjectNameInProgress(bool inProgress);

public slots:
    void createProjectVisibilityChanged(bool visibility);
    void onSortingMethodChanged(int sortingMethod);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SRowFacts;
    // The rows as wide as the scroll area, less its scroll bar when it shows.
    void fitWidthToScrollArea();
    // Painting (CProjectListViewPaint.cpp).
    SRowFacts rowFacts(const PN::Api::SProject& project) const;
    void paintRow(QPainter& painter, const PN::Api::SProject& project, int top, QRect& unsyncedRect,
                  QRect& requirementsRect);
    void paintRowBackground(QPainter& painter, const PN::Api::SProject& project, const SRowFacts& facts, int top);
    void paintRowFrame(QPainter& painter, const SRowFacts& facts, int top);
    void paintSelectionDot(QPainter& painter, const SRowFacts& facts, int top);
    void paintRowContent(QPainter& painter, const PN::Api::SProject& project, const SRowFacts& facts, int top,
                         QRect& unsyncedRect, QRect& requirementsRect);
    void showTooltipAt(const QRect& rect, const QString& text);
    bool showUnsyncedTimeTooltip(const QPoint& point);
    bool showRequirementsTooltip(const QPoint& point);
    void showPromptTooltip();

    bool handleKeyPress(QKeyEvent* event);
    void onItemsChanged();
    void onProjectsRemoved(const PN::Api::RemovedProjectList& removedProjects);
    void onEditAction();
    void onInertiaStep();
    void updateLoader();
    void scrollBy(int pixels);
    bool isOwnDeletable(PN::Api::ProjectId id) const;

    Deps m_deps;
    QScrollArea* m_scrollArea;
    PN::Api::ProjectId m_selectedProjectId = 0;
    PN::Api::ProjectId m_hoveredProjectId = 0;
    PN::Api::ProjectId m_pressedProjectId = 0;
    bool m_isPressed = false;
    bool m_isDragging = false;
    bool m_isTracking = false;
    bool m_editorOpen = false;
    int m_sortingMethod = 2;
    int m_lastGlobalY = 0;
    int m_scrollVelocity = 0;
    QTimer m_inertiaTimer;
    QRect m_promptIconRect;
    QList<QRect> m_unsyncedIconRects;
    QList<QRect> m_requirementsBadgeRects;
    QList<QPair<int, PN::Api::ProjectId>> m_rowIndex;
    QPoint m_tooltipAnchor;

    CCreateEditProjectWidget* m_nameEditor = nullptr;
    QLabel* m_loaderLabel = nullptr;
    QSvgWidget* m_noProjectsHint = nullptr;
    QMenu* m_contextMenu = nullptr;
    CFeedbackButton* m_syncButton = nullptr;

    QIcon m_promptIcon;
    QIcon m_unsyncedIcon;
    QIcon m_requirementsBadge;
    QIcon m_menuHandle;
    std::unique_ptr<CCachedSvgRenderer> m_offlineBorder;
    QSvgRenderer* m_uploadIndicator = nullptr;
};
