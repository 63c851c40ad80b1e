// The painting side of CProjectListView: rows, the hit areas that painting
// records for the tooltips, and the tooltips themselves.
#include "ui/windows/main_window/project_list/CProjectListView.h"

#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/widgets/CCachedSvgRenderer.h"
#include "ui/widgets/CFeedbackButton.h"
#include "ui/windows/helpers/formatters/CAbstractTimeDurationStringifier.h"
#include "ui/windows/main_window/project_list/CCreateEditProjectWidget.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QToolTip>

namespace {

// Translated on the first call and kept, so measuring and drawing use the same text.
const QString& ownerMark()
{
    static const QString mark = QObject::tr("(Owner)");
    return mark;
}

// A rectangle that contains no point.
QRect emptyRect(const QRect& rect)
{
    QRect empty = rect;
    // A right edge at left - 2 gives a width of -1, so isValid() is false, which mouseMoveEvent()
    // tests for the prompt icon.
    empty.setRight(rect.left() - 2);
    empty.setBottom(rect.top() - 2);
    return empty;
}

// QRect built from two points includes both corners: from 6 to 21 is 16 pixels, not 15.
QRect inclusive(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// What the drawing of one row depends on, worked out once per paint by rowFacts() so that
// background, frame, dot and content agree with each other. uploading requires the server to be
// available and unsynced requires that it is not, so the two are not set together.
struct CProjectListView::SRowFacts
{
    bool available = false;
    bool own = false;
    bool offline = false;
    bool selected = false;
    bool hovered = false;
    bool handle = false;
    bool uploading = false;
    bool trackedNow = false;
    bool unsynced = false;
    bool badge = false;
};

CProjectListView::SRowFacts CProjectListView::rowFacts(const PN::Api::SProject& project) const
{
    auto tracking = m_deps.get<CAbstractTrackingManager>();
    SRowFacts facts;
    facts.available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
    facts.own = project.ownerId == m_deps.get<CUser>()->userId();
    facts.offline = project.id == -1;
    facts.selected = project.id == m_selectedProjectId;
    facts.hovered = project.id == m_hoveredProjectId;
    // The offline project has no menu, so it shows no handle.
    facts.handle = facts.available && facts.own && !facts.offline;
    facts.uploading = facts.available && m_deps.get<CAbstractUploadMonitor>()->isUploadActive(project.id);
    facts.trackedNow = tracking->isTracking() && tracking->projectId() == project.id;
    // The project being tracked offline counts as unsynced at once, without waiting for a stored
    // duration; the activity manager is asked only about the others.
    facts.unsynced = !facts.available &&
        (facts.trackedNow || m_deps.get<CAbstractActivityManager>()->unsyncedProjectDuration(project.id, 0, 0) != 0);
    facts.badge = project.enforced;
    return facts;
}

// Besides drawing, this records where things are: m_rowIndex for the menu handle and the editor,
// and the icon rectangles for the tooltips. The entries are indexed by displayed row, in the order
// of orderedProjects().
void CProjectListView::paintEvent(QPaintEvent* event)
{
    if (!m_loaderLabel->isHidden() || !m_noProjectsHint->isHidden()) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Cleared first, so that without an offline row there is no spot left that brings up the
    // prompt tooltip.
    m_promptIconRect = emptyRect(QRect());
    auto projects = m_deps.get<CAbstractProjectList>();
    const int count = projects->count();
    // All three lists get their size before the loop, because paintRow() receives references to
    // their elements and a later resize could invalidate them.
    m_unsyncedIconRects.resize(count);
    m_requirementsBadgeRects.resize(count);
    m_rowIndex.resize(count);
    // An id of 0 means that the list has no offline project, and so no row for the Sync button to
    // sit in.
    if (projects->project(-1).id == 0)
        m_syncButton->hide();
    const auto ordered = orderedProjects();
    // The second bound keeps the writes inside the lists sized by count, should the ordered list
    // be longer. Tops run 1, 35, 69.
    for (int i = 0; i < ordered.size() && i < count; ++i) {
        const int top = 1 + rowPitch * i;
        paintRow(painter, ordered.at(i), top, m_unsyncedIconRects[i], m_requirementsBadgeRects[i]);
        m_rowIndex[i] = qMakePair(top, ordered.at(i).id);
    }
}

void CProjectListView::paintRow(QPainter& painter, const PN::Api::SProject& project, int top, QRect& unsyncedRect,
                                QRect& requirementsRect)
{
    const SRowFacts facts = rowFacts(project);
    paintRowBackground(painter, project, facts, top);
    // The row under the rename editor gets its background and nothing else. An editor at y = 35
    // lies in the row with top 35, which spans 35 to 68 including the gap.
    if (m_nameEditor->isVisible() && top <= m_nameEditor->y() && m_nameEditor->y() < top + rowPitch)
        return;
    paintRowFrame(painter, facts, top);
    paintSelectionDot(painter, facts, top);
    paintRowContent(painter, project, facts, top, unsyncedRect, requirementsRect);
}

void CProjectListView::paintRowBackground(QPainter& painter, const PN::Api::SProject& project, const SRowFacts& facts,
                                          int top)
{
    // A framed row has its fill drawn inset, so that it stays within the outline added by
    // paintRowFrame().
    const QRectF rect = facts.selected || facts.hovered ? QRectF(1, top, width() - 3, rowHeight)
                                                        : QRectF(0, top, width(), rowHeight);
    const bool menuRow = m_contextMenu->isVisible() && m_contextMenu->property("projectId").toInt() == project.id;
    painter.setPen(Qt::NoPen);
    painter.setBrush(menuRow ? QColor(0xf9, 0xfd, 0xfb) : QColor(Qt::white));
    painter.drawRoundedRect(rect, 3, 3);
    // Drawn at the widget's corner instead of at top, which relies on the offline project being
    // the first row.
    if (facts.offline && !facts.selected && !facts.hovered)
        painter.drawPixmap(QPoint(0, 0), m_offlineBorder->pixmap(&painter, int(rect.width()), 30));
}

void CProjectListView::paintRowFrame(QPainter& painter, const SRowFacts& facts, int top)
{
    if (!facts.selected && !facts.hovered)
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(facts.selected ? QPen(QColor(0x59, 0xbb, 0x85), 2.0) : QPen(QColor(0xc1, 0xc1, 0xc1), 1.0));
    // The pen is centred on the outline: 2 pixels wide at x = 1 it covers 0 to 2, so the inset
    // keeps the stroke from being cut off at the sides.
    painter.drawRoundedRect(QRectF(1, top, width() - 2, rowHeight), 3, 3);
}

void CProjectListView::paintSelectionDot(QPainter& painter, const SRowFacts& facts, int top)
{
    const QColor outer(0xe6, 0xe6, 0xe6);
    painter.setPen(outer);
    painter.setBrush(outer);
    painter.drawEllipse(inclusive(6, top + 7, 21, top + 22));
    if (!facts.selected && !facts.hovered)
        return;
    const QColor inner = facts.selected ? QColor(0x75, 0xb6, 0x92) : QColor(0xb2, 0xe2, 0xca);
    painter.setPen(inner);
    painter.setBrush(inner);
    // From 10 to 17 inside 6 to 21 leaves a ring 4 pixels wide around the inner dot.
    painter.drawEllipse(inclusive(10, top + 11, 17, top + 18));
}

// First works out how much width the name may take, then draws the name, and then sets the rest
// around it: the prompt icon or owner mark right after the name, the status icons leftward from
// the right edge. It also fills in the two hit rectangles for the tooltips.
void CProjectListView::paintRowContent(QPainter& painter, const PN::Api::SProject& project, const SRowFacts& facts,
                                       int top, QRect& unsyncedRect, QRect& requirementsRect)
{
    const int w = width();
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setItalic(facts.offline);
    painter.setFont(font);
    QFont markFont = painter.font();
    markFont.setPixelSize(10);

    // The Sync button stands where the handle would.
    int budget = facts.handle || (facts.offline && facts.available) ? w - 1 - 55 : w - 1 - 33;
    // Room for each extra is taken off before the name is shortened, so they do not overlap. An
    // own project with a badge, online and 300 wide, starts at 300 - 1 - 55 = 244; with a mark 40
    // wide that leaves 244 - 44 - 16 = 184.
    if (!facts.offline) {
        if (facts.own)
            budget -= QFontMetrics(markFont).horizontalAdvance(ownerMark()) + 4;
        if (facts.uploading)
            budget -= 15;
        if (facts.unsynced)
            budget -= 17;
        if (facts.badge)
            budget -= 16;
    }

    auto activities = m_deps.get<CAbstractActivityManager>();
    if (facts.offline && facts.available && activities->hasOfflineActivities() &&
        !m_deps.get<CAbstractTrackingManager>()->isTracking()) {
        // The button follows the painted row because no layout knows where the row is, so placing
        // and showing it is part of painting.
        m_syncButton->move(w - m_syncButton->width() - 6, top + 4);
        m_syncButton->setAccessibilityText(
            QObject::tr("You have %1 of unassigned track time. Press\nthis button to upload and assign this data.")
                .arg(m_deps.get<CAbstractTimeDurationStringifier>()->toShortString(
                    int(activities->offlineUnsyncedDuration()))));
        m_syncButton->show();
    }

    const QFontMetrics metrics(font);
    const QString name = metrics.elidedText(project.name, Qt::ElideRight, budget);
    // While tracking, the names of the other rows are greyed, matching mousePressEvent(), which
    // ignores clicks then.
    painter.setPen(m_isTracking && !facts.selected ? QColor(0xe6, 0xe6, 0xe6) : QColor(0x87, 0x87, 0x87));
    const int h = metrics.height();
    // Without a vertical alignment flag text starts at the rectangle's top, so the rectangle
    // itself is moved down: a text height of 15 gives (29 - 15) / 2 = 7.
    painter.drawText(QRect(28, top + (rowHeight - h) / 2, w, rowHeight), Qt::TextSingleLine, name);
    const int advance = metrics.horizontalAdvance(name);

    // The edge from which the status icons are counted leftward. With a handle it moves in by 22,
    // the width of the strip that mousePressEvent() reserves for the menu.
    int right = w;
    if (facts.handle) {
        m_menuHandle.paint(&painter, inclusive(w - 15, top + 9, w - 8, top + 20));
        right = w - 22;
    }

    if (facts.offline) {
        // The name begins at 28 and so ends at 28 + advance; the icon follows 6 pixels later.
        // advance is that of the shortened name, not of the full one.
        m_promptIconRect = inclusive(advance + 34, top + 8, advance + 47, top + 21);
        m_promptIcon.paint(&painter, m_promptIconRect);
    } else {
        if (facts.own) {
            const int h10 = QFontMetrics(markFont).height();
            painter.setFont(markFont);
            // Starts 4 pixels after the name, the same 4 that were taken off the budget.
            const QRect markRect(advance + 32, top + (rowHeight - h10) / 2,
                                 QFontMetrics(markFont).horizontalAdvance(ownerMark()), h10);
            painter.drawText(markRect, Qt::AlignCenter, ownerMark());
            painter.setFont(font);
        }
        if (facts.uploading)
            m_uploadIndicator->render(&painter, QRectF(facts.unsynced ? right - 34 : right - 17, top + 9, 11, 11));
        if (facts.badge) {
            int shift = 0;
            if (facts.unsynced)
                shift += 17;
            if (facts.uploading)
                shift += 17;
            // Each icon to the right pushes the badge 17 further left. With right = 278 and an
            // upload running, the upload icon starts at 261 and the badge covers 243 to 254.
            requirementsRect = inclusive(right - 18 - shift, top + 8, right - 7 - shift, top + 19);
            m_requirementsBadge.paint(&painter, requirementsRect);
        } else {
            // The lists outlive a paint, so a row without a badge has to overwrite the rectangle
            // left by the project shown there before.
            requirementsRect = emptyRect(inclusive(right - 18, top + 8, right - 7, top + 19));
        }
    }

    if (facts.unsynced) {
        unsyncedRect = inclusive(right - 19, top + 8, right - 7, top + 20);
        m_unsyncedIcon.paint(&painter, inclusive(right - 17, top + 8, right - 5, top + 20));
    } else {
        unsyncedRect = emptyRect(inclusive(right - 19, top + 8, right - 7, top + 20));
    }
    font.setItalic(false);
    painter.setFont(font);
}

// While the text is unchanged the tooltip stays where it is, so moving within an icon does not
// make it jump. The anchor is the icon's centre; it therefore lies inside the icon's rectangle,
// and the refresh on elapsed time finds the same row again.
void CProjectListView::showTooltipAt(const QRect& rect, const QString& text)
{
    if (QToolTip::isVisible() && QToolTip::text() == text)
        return;
    m_tooltipAnchor = QPoint((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
    QToolTip::showText(mapToGlobal(m_tooltipAnchor), text, this, QRect());
}

bool CProjectListView::showUnsyncedTimeTooltip(const QPoint& point)
{
    const auto ordered = orderedProjects();
    // The rectangles date from the last paint and the order is computed now. If the list has grown
    // in between, at(i) would run past the end, so no tooltip is shown until the next paint.
    if (m_unsyncedIconRects.size() < ordered.size() || ordered.isEmpty() ||
        m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
        return false;
    auto tracking = m_deps.get<CAbstractTrackingManager>();
    auto activities = m_deps.get<CAbstractActivityManager>();
    for (int i = 0; i < ordered.size(); ++i) {
        if (!m_unsyncedIconRects.at(i).contains(point))
            continue;
        const auto& project = ordered.at(i);
        PN::Api::ActivityId activity = 0;
        int seconds = 0;
        // For the project being tracked, the current activity and its elapsed seconds go into the
        // query; for the others both stay 0.
        if (tracking->isTracking() && tracking->projectId() == project.id) {
            activity = tracking->activityId();
            seconds = tracking->elapsedTimeInfo().secondsElapsed;
        }
        const auto duration = activities->unsyncedProjectDuration(project.id, activity, seconds);
        // No time to report means no tooltip, even if the icon is still on screen from the last
        // paint.
        if (duration == 0)
            continue;
        const QString amount = m_deps.get<CAbstractTimeDurationStringifier>()->toShortString(int(duration));
        const QString text = project.id == -1
            ? tr("You have %1 of unassigned track time.\nYou'll be able to upload and assign this\ndata once "
                 "you're online.")
                  .arg(amount)
            : tr("You have %1 of unsynced time on this project.\nThis time will be synced once you're online.")
                  .arg(amount);
        showTooltipAt(m_unsyncedIconRects.at(i), text);
        return true;
    }
    return false;
}

// Works online and offline alike. The enforced flag is checked again next to the rectangle,
// because the project may have changed since the row was painted.
bool CProjectListView::showRequirementsTooltip(const QPoint& point)
{
    const auto ordered = orderedProjects();
    if (m_requirementsBadgeRects.size() < ordered.size() || ordered.isEmpty())
        return false;
    const QString bullet = QString(QChar(0x2022));
    for (int i = 0; i < ordered.size(); ++i) {
        const auto& project = ordered.at(i);
        if (project.id == -1 || !project.enforced || !m_requirementsBadgeRects.at(i).contains(point))
            continue;
        QString text = tr("Client set tracking requirements for this project:\n");
        if (project.screenshots)
            text += bullet + QStringLiteral(" Take Screenshots\n");
        if (project.screenshotsInterval > 0)
            text += QStringLiteral("%1 Screenshot Interval: %2 minutes\n").arg(bullet).arg(project.screenshotsInterval);
        if (project.keyboard)
            text += bullet + QStringLiteral(" Track Keyboard Hits\n");
        if (project.mouse)
            text += bullet + QStringLiteral(" Track Mouse Clicks\n");
        // The one inverted flag: the line appears when manual entry is not allowed.
        if (!project.manualTimeEntry)
            text += bullet + QStringLiteral(" No Manual Time Entry\n");
        // The heading and each bullet line end with a newline, so exactly one is there to remove,
        // even if no bullet was added.
        text.chop(1);
        showTooltipAt(m_requirementsBadgeRects.at(i), text);
        return true;
    }
    return false;
}

// Expects m_promptIconRect to be valid, which mouseMoveEvent() checks before calling.
void CProjectListView::showPromptTooltip()
{
    showTooltipAt(m_promptIconRect,
                  QObject::tr("Use this temporary project if yours isn't listed below.\nYou'll be able to sync this "
                              "data to a new or existing\nproject once your Internet connection is restored."));
}
