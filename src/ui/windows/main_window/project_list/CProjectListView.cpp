/*
 * Turns mouse, keyboard and data signals into the list's state: selection, hovered row, drag speed
 * and open editor. The rows are not widgets, so a position is mapped to a project by its index in
 * orderedProjects(), and painting, hit tests and arrow keys must share that order. Painting also
 * records each row's top in m_rowIndex, which the menu handle and the in-place editor read back,
 * so both work on what was last painted. An open editor blocks selectProject() and mouse presses,
 * and running tracking blocks presses and the arrow keys' selection moves.
 */
#include "ui/windows/main_window/project_list/CProjectListView.h"

#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/projects/ProjectListSorting.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/widgets/CCachedSvgRenderer.h"
#include "ui/widgets/CFeedbackButton.h"
#include "ui/widgets/UiPalette.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/main_window/project_list/CCreateEditProjectWidget.h"
#include "ui/windows/main_window/project_list/CProjectListAccessible.h"
#include "ui/windows/main_window/project_list/CProjectListScrollBar.h"
#include "ui/windows/main_window/project_list/ProjectListOrder.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QToolTip>
#include <QVBoxLayout>

CProjectListView::CProjectListView(QScrollArea* scrollArea, const Deps& deps)
    : QWidget(scrollArea)
    , m_deps(deps)
    , m_scrollArea(scrollArea)
{
    // One step every 50 ms, so about twenty a second while the list coasts after a drag.
    m_inertiaTimer.setInterval(50);
    // The rows are painted: screen readers get them from an interface of ours.
    static const bool accessible = [] {
        // The factory list belongs to the whole process; as the initializer of a static it is
        // extended once, however many views are built.
        QAccessible::installFactory(&CProjectListAccessible::create);
        return true;
    }();
    Q_UNUSED(accessible)

    m_nameEditor = new CCreateEditProjectWidget(CCreateEditProjectWidget::Deps(deps), this);
    m_nameEditor->setObjectName(QStringLiteral("c_projectNameEdit"));
    m_nameEditor->setAccessibleDescription(tr("Provides project name editing"));
    m_nameEditor->hide();

    m_loaderLabel = new QLabel(this);
    m_loaderLabel->setFixedSize(32, 32);
    m_loaderLabel->setScaledContents(true);
    m_loaderLabel->setAlignment(Qt::AlignCenter);
    // setMovie() does not take ownership, so the movie gets the label as its parent. It stays
    // stopped until updateLoader() starts it.
    m_loaderLabel->setMovie(new QMovie(QStringLiteral(":/images/main_window/loader.gif"), QByteArray(), m_loaderLabel));
    m_loaderLabel->hide();

    m_noProjectsHint = new QSvgWidget(QStringLiteral(":/images/main_window/no_projects_hint.svg"), this);
    m_noProjectsHint->setFixedSize(199, 60);
    m_noProjectsHint->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(44, 4, 4, 4);
    layout->addWidget(m_noProjectsHint, 1, Qt::AlignRight | Qt::AlignTop);
    // Stretches of 10 above and 11 below put the loader slightly above the middle.
    layout->addStretch(10);
    layout->addWidget(m_loaderLabel, 1, Qt::AlignCenter);
    layout->addStretch(11);

    // Created without a parent, so the destructor has to delete it.
    m_contextMenu = new QMenu;
    QAction* editAction = m_contextMenu->addAction(tr("Edit..."));
    QAction* deleteAction = m_contextMenu->addAction(tr("Delete"));
    // The menu carries the id of the project it was opened for. mousePressEvent() sets it before
    // the popup; both actions, the row background and onProjectsRemoved() read it.
    m_contextMenu->setProperty("projectId", 0);

    // A real child widget lying over the painted offline row; paintRowContent() moves it into
    // place and shows it.
    m_syncButton = new CFeedbackButton(this, tr("Sync"), 10, Qt::white, QColor(), QColor(), QColor(), 3);
    m_syncButton->setFixedIconSize(QSize(56, 21));
    m_syncButton->setIconFile(QStringLiteral(":/images/main_window/uploading-icon-xsmall-white.svg"));
    m_syncButton->setIconSize(QSize(11, 11));
    m_syncButton->setBackgroundColor(PN::Ui::kOrange);
    m_syncButton->setHoverColor(PN::Ui::kOrangeLight);
    m_syncButton->setPressedColor(PN::Ui::kOrangeDark);
    m_syncButton->setItalic(true);
    m_syncButton->hide();

    m_promptIcon = QIcon(QStringLiteral(":/images/main_window/prompt_icon.svg"));
    m_unsyncedIcon = QIcon(QStringLiteral(":/images/main_window/offline-tracked-present-icon.svg"));
    m_requirementsBadge = QIcon(QStringLiteral(":/images/main_window/tracking-requirements-badge.svg"));
    m_menuHandle = QIcon(QStringLiteral(":/images/main_window/three-dots-menu-handle.svg"));
    m_offlineBorder =
        std::make_unique<CCachedSvgRenderer>(QStringLiteral(":/images/main_window/offline-project-dashed-border.svg"), 10);
    m_uploadIndicator = new QSvgRenderer(QStringLiteral(":/images/main_window/status_icon_syncing.svg"), this);

    // Without tracking, move events arrive only while a button is held, and the hovered row and
    // the tooltips would not follow the pointer.
    setAttribute(Qt::WA_MouseTracking);
    setStyleSheet(QStringLiteral(
        "QToolTip { color: white; background-color: black; font-size: 12px; border: 1px solid gray; }"));
    setAccessibleDescription(tr("Displays list of projects"));

    // The scroll area takes ownership of the new bar and deletes the one it had.
    scrollArea->setVerticalScrollBar(new CProjectListScrollBar(Qt::Vertical, scrollArea));
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->installEventFilter(this);

    auto* projects = m_deps.get<CAbstractProjectList>().get();
    auto* tracking = m_deps.get<CAbstractTrackingManager>().get();
    connect(projects, &CAbstractProjectList::itemsChanged, this, &CProjectListView::onItemsChanged);
    connect(projects, &CAbstractProjectList::getProjectListInProgressChanged, this, [this] {
        updateHint();
        updateLoader();
    });
    // A failed rename keeps the editor open with its text, so the user can retry.
    connect(projects, &CAbstractProjectList::projectsRemoved, this, &CProjectListView::onProjectsRemoved);
    connect(tracking, &CAbstractTrackingManager::trackingChanged, this, [this](bool on) {
        if (m_isTracking == on)
            return;
        m_isTracking = on;
        update();
    });
    // The unsynced-time text contains a running duration, so a visible tooltip is rebuilt from the
    // point it was anchored to. If that point is not on an unsynced icon, nothing is shown anew.
    connect(tracking, &CAbstractTrackingManager::secondsElapsedSinceSessionStartChanged, this, [this] {
        if (QToolTip::isVisible())
            showUnsyncedTimeTooltip(m_tooltipAnchor);
    });
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, [this](bool available) {
                if (!available)
                    m_syncButton->hide();
                else if (QToolTip::isVisible())
                    QToolTip::hideText();
            });
    // An animated SVG asks for a repaint on each of its frames. One active upload is enough to
    // repaint the whole list; with none, the frames cost no painting.
    connect(m_uploadIndicator, &QSvgRenderer::repaintNeeded, this, [this] {
        auto uploads = m_deps.get<CAbstractUploadMonitor>();
        for (const auto& project : m_deps.get<CAbstractProjectList>()->items())
            if (uploads->isUploadActive(project.id)) {
                update();
                return;
            }
    });
    connect(m_syncButton, &QPushButton::clicked, this, &CProjectListView::offlineProjectSyncRequested);
    connect(m_nameEditor, &CCreateEditProjectWidget::editBoxActivated, this, &CProjectListView::clearSelection);
    // Giving the focus back lets keys that this widget ignores travel up to the scroll area, where
    // eventFilter() picks them up.
    connect(m_nameEditor, &CCreateEditProjectWidget::visibilityChanged, this, [this](bool visible) {
        m_editorOpen = visible;
        if (!visible)
            setFocus(Qt::OtherFocusReason);
        emit editProjectNameInProgress(visible);
    });
    connect(&m_inertiaTimer, &QTimer::timeout, this, &CProjectListView::onInertiaStep);
    connect(editAction, &QAction::triggered, this, &CProjectListView::onEditAction);
    // The id is read when the action fires, not when it is connected, so it is that of the latest
    // popup.
    connect(deleteAction, &QAction::triggered, this,
            [this] { confirmDeleteProject(m_contextMenu->property("projectId").toInt()); });

    // Built while the first list is fetched or after an empty one arrived.
    updateHint();
    updateLoader();
    // Nobody can have connected to this object yet, so the projectSelected sent from here reaches
    // no listener outside; selectedProjectId() tells the result.
    if (projects->count() > 0)
        selectProject(projects->items().first().id, true);
}

CProjectListView::~CProjectListView()
{
    delete m_contextMenu;
}

// Computed anew on each call from the current items, the work log and m_sortingMethod; nothing is
// cached, so a caller that needs several lookups takes the list once and works on that copy.
PN::Api::ProjectList CProjectListView::orderedProjects() const
{
    auto projects = m_deps.get<CAbstractProjectList>();
    return PN::Ui::orderProjects(
        projects->items(), PN::Projects::sortProjectsByRecentWork(*projects, *m_deps.get<CAbstractWorkLog>(), -1),
        m_sortingMethod);
}

// The row is y / 34 and the offset in it y % 34: y = 70 is offset 2 of row 2, a hit, while y = 64
// is offset 30 of row 1, beyond 28 and so in the gap. Negative y is turned away first because
// integer division truncates toward zero, and -5 / 34 would count as row 0. An empty list fails
// the second test for each remaining y. The x coordinate plays no part.
PN::Api::ProjectId CProjectListView::projectIdAt(const QPoint& point) const
{
    if (point.y() < 0)
        return 0;
    const auto ordered = orderedProjects();
    if (point.y() >= ordered.size() * rowPitch || point.y() % rowPitch > rowHeight - 1)
        return 0;
    return ordered.at(point.y() / rowPitch).id;
}

int CProjectListView::listHeight() const
{
    // The last row has no gap below it: three rows need 3 * 34 - 5 = 97 pixels, which is 2 * 34 +
    // 29. With no rows the formula gives -5, hence the clamp.
    return std::max(0, m_deps.get<CAbstractProjectList>()->count() * rowPitch - 5);
}

// Does nothing while an editor is open or when the id is not in the list; clearSelection() is the
// way to select nothing. projectSelected is emitted even if the id was selected already, and only
// the repaint depends on a change, so the comparison has to come before the assignment.
void CProjectListView::selectProject(PN::Api::ProjectId id, bool ensureVisible)
{
    if (m_editorOpen)
        return;
    const auto ordered = orderedProjects();
    int index = -1;
    for (int i = 0; i < ordered.size() && index < 0; ++i)
        if (ordered.at(i).id == id)
            index = i;
    if (index < 0)
        return;
    if (ensureVisible) {
        // A project just added may lie below the view's last size: grow first,
        // so the scroll range reaches it.
        if (height() < listHeight() + 2) {
            setMinimumHeight(listHeight() + 2);
            resize(width(), listHeight() + 2);
        }
        // The last two arguments are margins around a point, not a size. For row 3 the point is y
        // = 102, and 34 pixels above and below it are brought into view too.
        m_scrollArea->ensureVisible(0, rowPitch * index, width(), rowPitch);
    }
    if (id == -1)
        setAccessibleName(tr("Offline project"));
    else if (id == 0)
        setAccessibleName(tr("No project selected"));
    else
        setAccessibleName(ordered.at(index).name.isEmpty() ? tr("Unnamed project") : ordered.at(index).name);
    if (id != m_selectedProjectId)
        update();
    m_selectedProjectId = id;
    emit projectSelected(id);
}

// Unlike selectProject() this works while an editor is open, which it must: the rename editor's
// editBoxActivated signal triggers it.
void CProjectListView::clearSelection()
{
    m_selectedProjectId = 0;
    update();
    emit projectSelected(0);
}

// The create editor takes the same m_editorOpen lock as the rename editor, so the selection holds
// still while either is in use.
void CProjectListView::createProjectVisibilityChanged(bool visibility)
{
    m_editorOpen = visibility;
}

void CProjectListView::onSortingMethodChanged(int sortingMethod)
{
    m_sortingMethod = sortingMethod;
    update();
}

// Ids of 0 (nothing selected) and -1 (the offline project) are refused before any lookup. The id
// of the looked-up project is compared as well, so that an entry missing from the list cannot pass
// on its owner id alone.
bool CProjectListView::isOwnDeletable(PN::Api::ProjectId id) const
{
    if (id <= 0 || !m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
        return false;
    const auto project = m_deps.get<CAbstractProjectList>()->project(id);
    return project.id == id && project.ownerId == m_deps.get<CUser>()->userId();
}

// A press either opens the menu of an own project or arms a click or drag, which mouseMoveEvent()
// and mouseReleaseEvent() then carry on. Selecting waits for the release, because until then the
// press may still become a drag.
void CProjectListView::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    // The handle's strip is the last 22 pixels of the row: x from 278 to 299 in a view 300 wide.
    // It counts only while the server is available, the same condition under which the handle is
    // painted.
    const bool handlePress = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable() &&
        position.x() >= width() - 22 && position.x() <= width() - 1;
    if (event->button() != Qt::LeftButton || m_editorOpen || m_isTracking)
        return;
    if (handlePress) {
        // Uses the tops recorded by the last paint, so the row hit is the one on screen. A top of
        // 35 covers y from 35 to 63.
        for (const auto& [top, id] : m_rowIndex) {
            if (top > position.y() || position.y() > top + rowHeight - 1)
                continue;
            const auto project = m_deps.get<CAbstractProjectList>()->project(id);
            if (project.id != 0 && project.id != -1 && project.ownerId == m_deps.get<CUser>()->userId()) {
                m_contextMenu->setProperty("projectId", id);
                if (m_contextMenu->isVisible()) {
                    m_contextMenu->hide();
                } else {
                    m_contextMenu->popup(QCursor::pos());
                    m_deps.get<CAbstractUsageTracker>()->trackUiControlInteracted("Button",
                                                                                  "Edit/Delete Project Menu Handle");
                }
                // Returning before m_isPressed is set keeps the following release from treating
                // this as a click on the row.
                selectProject(id, true);
                return;
            }
            // A row without a menu, such as another owner's project, falls through and is handled
            // as an ordinary press.
            break;
        }
    }
    if (!rect().contains(position))
        return;
    m_pressedProjectId = projectIdAt(position);
    m_isPressed = true;
    m_scrollVelocity = 0;
    // Global, because the view moves under the pointer while it scrolls and a local y would hardly
    // change during the drag. Stopping the timer below also halts a list that is still coasting.
    m_lastGlobalY = event->globalPosition().toPoint().y();
    m_inertiaTimer.stop();
    m_isDragging = false;
}

void CProjectListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_isTracking && !m_editorOpen && event->button() == Qt::LeftButton &&
        QGuiApplication::mouseButtons() != Qt::LeftButton) {
        const QPoint position = event->position().toPoint();
        if (m_isPressed && rect().contains(position)) {
            const PN::Api::ProjectId id = projectIdAt(position);
            // After a drag the release selects only the row on which the press began. As the rows
            // follow the pointer, that is the case as long as the scroll range allowed them to
            // keep up.
            if (id != 0 && id != m_selectedProjectId && (!m_isDragging || id == m_pressedProjectId)) {
                selectProject(id, false);
                update();
            }
        }
        m_isPressed = false;
        // The step of the last move becomes the starting speed. A last move without vertical
        // change has set it to 0, and the list then stays where it is.
        if (m_scrollVelocity != 0)
            m_inertiaTimer.start();
    }
    // Outside the condition, so that a drag during which tracking started still gives up its
    // closed hand. With no override cursor set, Qt ignores the call.
    QGuiApplication::restoreOverrideCursor();
    m_isDragging = false;
}

// Runs in a fixed order: hovered row, tooltip, cursor, then dragging. Hover is left alone while
// tracking, when clicking a row has no effect.
void CProjectListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (!m_isTracking) {
        const PN::Api::ProjectId hovered = projectIdAt(position);
        if (hovered != m_hoveredProjectId) {
            m_hoveredProjectId = hovered;
            update();
        }
    }
    // The two calls show their tooltip themselves and return true on a hit, so the first match
    // wins. Elsewhere an empty text hides the tooltip and the anchor is forgotten, except over the
    // Sync button, where the current tooltip is left as it is.
    if (!showUnsyncedTimeTooltip(position) && !showRequirementsTooltip(position)) {
        if (m_promptIconRect.isValid() && m_promptIconRect.contains(position)) {
            showPromptTooltip();
        } else if (!(m_syncButton->isVisible() && m_syncButton->geometry().contains(position))) {
            QToolTip::showText(QPoint(), QString());
            m_tooltipAnchor = QPoint(0, 0);
        }
    }
    const int rowY = position.y() % rowPitch;
    // For y = 80 the offset is 80 % 34 = 12, within 7 to 22, so x from 6 to 21 gets the pointing
    // hand.
    const bool onDot = position.x() >= 6 && position.x() <= 21 && rowY >= 7 && rowY <= 22;
    setCursor(onDot ? Qt::PointingHandCursor : Qt::ArrowCursor);

    if (m_isPressed && QGuiApplication::mouseButtons() == Qt::LeftButton) {
        // The override cursor is pushed once per drag, since each push needs its own restore in
        // mouseReleaseEvent().
        if (!m_isDragging) {
            m_isDragging = true;
            QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
        }
        const int globalY = event->globalPosition().toPoint().y();
        if (globalY == m_lastGlobalY) {
            m_scrollVelocity = 0;
        } else {
            // A pointer moving up from 500 to 490 gives +10: the bar advances by 10 and the rows
            // go up with the pointer.
            m_scrollVelocity = m_lastGlobalY - globalY;
            scrollBy(m_scrollVelocity);
        }
        m_lastGlobalY = globalY;
    }
    QWidget::mouseMoveEvent(event);
}

void CProjectListView::leaveEvent(QEvent* event)
{
    if (m_hoveredProjectId != 0) {
        m_hoveredProjectId = 0;
        update();
    }
    QWidget::leaveEvent(event);
}

void CProjectListView::scrollBy(int pixels)
{
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    // setValue() clamps to the bar's range, so no bounds check is needed at either end.
    bar->setValue(bar->value() + pixels);
}

void CProjectListView::onInertiaStep()
{
    // Multiplying first matters, as 7 / 8 alone is 0 in integers. Truncation makes the speed reach
    // 0 for both signs: 20 goes 17, 14, 12, 10, 8, 7 and then down by one to 0, a further 89
    // pixels in twelve steps.
    m_scrollVelocity = m_scrollVelocity * 7 / 8;
    if (m_scrollVelocity == 0) {
        m_inertiaTimer.stop();
        return;
    }
    scrollBy(m_scrollVelocity);
}

// Returning true for a key keeps the scroll area from acting on it too. A resize is merely
// observed and passed on.
bool CProjectListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scrollArea && event->type() == QEvent::KeyPress)
        return handleKeyPress(static_cast<QKeyEvent*>(event));
    // A list changed while the window was hidden took the scroll area's size
    // before its first layout: the rows follow the area's real width.
    if (watched == m_scrollArea && event->type() == QEvent::Resize)
        fitWidthToScrollArea();
    return QWidget::eventFilter(watched, event);
}

// The result tells the filter whether the key is used up. Up and Down return false while tracking,
// so the scroll area scrolls with them instead of the selection moving.
bool CProjectListView::handleKeyPress(QKeyEvent* event)
{
    const bool tracking = m_deps.get<CAbstractTrackingManager>()->isTracking();
    switch (event->key()) {
    case Qt::Key_Plus:
        emit showCreateProjectInputRequested();
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With the rename editor open, Enter is swallowed here and does not toggle tracking.
        if (m_nameEditor->isVisible())
            return true;
        if (m_selectedProjectId != 0)
            emit toggleTrackingRequested();
        return false;
    case Qt::Key_Delete:
        // Only what the handle's menu would offer: an own project while online.
        if (m_selectedProjectId != 0 && isOwnDeletable(m_selectedProjectId))
            confirmDeleteProject(m_selectedProjectId);
        return false;
    case Qt::Key_Up: {
        if (tracking)
            return false;
        const auto ordered = orderedProjects();
        // Nothing selected counts as above the first row, so Up leads back into
        // an open create editor.
        if (ordered.isEmpty() || m_selectedProjectId == 0 || ordered.first().id == m_selectedProjectId) {
            emit keyUpPressedOnFirstItem();
            return true;
        }
        // Starting at 1 is enough, since the first row was dealt with above, and it keeps i - 1
        // valid.
        for (int i = 1; i < ordered.size(); ++i)
            if (ordered.at(i).id == m_selectedProjectId) {
                selectProject(ordered.at(i - 1).id, true);
                break;
            }
        return true;
    }
    case Qt::Key_Down: {
        if (tracking)
            return false;
        const auto ordered = orderedProjects();
        // The bound i + 1 leaves out the last row, so Down stops there instead of wrapping. With
        // nothing selected no row matches and nothing moves.
        for (int i = 0; i + 1 < ordered.size(); ++i)
            if (ordered.at(i).id == m_selectedProjectId) {
                selectProject(ordered.at(i + 1).id, true);
                break;
            }
        return true;
    }
    default:
        return false;
    }
}

// Lays the editor exactly over the row's painted position. If the project is not among the painted
// rows, no editor opens.
void CProjectListView::onEditAction()
{
    const PN::Api::ProjectId id = m_contextMenu->property("projectId").toInt();
    for (const auto& [top, rowId] : m_rowIndex) {
        if (rowId != id)
            continue;
        const auto project = m_deps.get<CAbstractProjectList>()->project(id);
        m_nameEditor->setFixedSize(width(), rowHeight);
        m_nameEditor->move(0, top);
        m_nameEditor->startEditing(id, project.name);
        return;
    }
}

// Checks the right to delete before asking, as the menu and the Delete key both end here. Closing
// the box in any way other than the Yes button keeps the project, and the default button is No, so
// a hasty Enter deletes nothing.
void CProjectListView::confirmDeleteProject(PN::Api::ProjectId id)
{
    if (!isOwnDeletable(id))
        return;
    const auto project = m_deps.get<CAbstractProjectList>()->project(id);
    QMessageBox box;
    CWinUtil::prepareMessageBox(box, this);
    box.setWindowTitle(QStringLiteral("Pendulo"));
    // The message is rich text, so the name is escaped; otherwise a project called "A <b>" would
    // alter the formatting.
    box.setText(QStringLiteral("<b>Delete %1?</b><br /><div style=\"font-weight:normal\">After deleting this project, "
                               "every user's related activities, screenshots, and camerashots will be erased, and "
                               "the project will disappear from all reports. All invoice drafts related to this "
                               "project will be deleted as well. This action cannot be undone.</div>")
                    .arg(project.name.toHtmlEscaped()));
    QPushButton* yes = box.addButton(tr("Yes, Delete it"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(tr("No, Keep it"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.exec();
    if (box.clickedButton() == yes)
        m_deps.get<CAbstractProjectList>()->deleteProject(id);
}

void CProjectListView::onItemsChanged()
{
    // Two pixels more than the rows need, because painting starts at y = 1: three rows end at 98
    // in a view 99 high.
    setMinimumHeight(listHeight() + 2);
    fitWidthToScrollArea();
    updateHint();
    // A selected project that has left the list comes back with id 0, which stands for no
    // selection.
    if (!m_editorOpen)
        m_selectedProjectId = m_deps.get<CAbstractProjectList>()->project(m_selectedProjectId).id;
    update();
}

void CProjectListView::fitWidthToScrollArea()
{
    int width = m_scrollArea->frameGeometry().width();
    // Compares heights rather than asking the bar whether it is visible, so the result does not
    // depend on the bar having been shown yet. With an area of 300 and a bar of 10, long lists get
    // 285.
    if (listHeight() + 2 > m_scrollArea->height())
        width -= m_scrollArea->verticalScrollBar()->width() + 5;
    setMaximumWidth(std::max(100, width));
}

// The menu and the editor each hold a project id of their own; both are closed when that id goes,
// so no action is left pointing at a removed project.
void CProjectListView::onProjectsRemoved(const PN::Api::RemovedProjectList& removedProjects)
{
    auto removed = [&removedProjects](PN::Api::ProjectId id) {
        for (const auto& project : removedProjects)
            if (project.id == id)
                return true;
        return false;
    };
    if (m_contextMenu->isVisible() && removed(m_contextMenu->property("projectId").toInt()))
        m_contextMenu->close();
    if (m_nameEditor->isVisible() && removed(m_nameEditor->projectId()))
        m_nameEditor->hide();
}

void CProjectListView::updateHint()
{
    auto projects = m_deps.get<CAbstractProjectList>();
    const bool visible = projects->isEmpty() && projects->isProjectListReceived();
    // isHidden() reflects the hint's own setting, while isVisible() would also be false whenever
    // the window is not shown. Equal values mean that the wish and the state differ. The repaint
    // is needed because paintEvent() draws no rows while the hint is up.
    if (visible == m_noProjectsHint->isHidden()) {
        m_noProjectsHint->setVisible(visible);
        update();
    }
}

// Holds until the next updateHint(), which decides from the list's state again.
void CProjectListView::hideHint()
{
    if (!m_noProjectsHint->isHidden()) {
        m_noProjectsHint->hide();
        update();
    }
}

void CProjectListView::updateLoader()
{
    auto projects = m_deps.get<CAbstractProjectList>();
    // Limited to the first fetch: once a list has been received, later fetches run without the
    // loader.
    const bool visible =
        projects->isGetProjectListInProgress() && projects->isEmpty() && !projects->isProjectListReceived();
    if (visible != m_loaderLabel->isHidden())
        return;
    m_loaderLabel->setVisible(visible);
    if (visible)
        m_loaderLabel->movie()->start();
    else
        m_loaderLabel->movie()->stop();
    update();
}
