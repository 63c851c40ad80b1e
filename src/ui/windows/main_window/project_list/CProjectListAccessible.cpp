#include "ui/windows/main_window/project_list/CProjectListAccessible.h"

#include "ui/windows/main_window/project_list/CProjectListView.h"

#include <QWidget>

CProjectListAccessible::CProjectListAccessible(CProjectListView* view)
    : QAccessibleWidget(view, QAccessible::List)
{
}

CProjectListAccessible::~CProjectListAccessible()
{
    for (QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* CProjectListAccessible::create(const QString& className, QObject* object)
{
    if (className == QLatin1StringView("CProjectListView") && object && object->isWidgetType())
        return new CProjectListAccessible(static_cast<CProjectListView*>(object));
    return nullptr;
}

CProjectListView* CProjectListAccessible::view() const
{
    return static_cast<CProjectListView*>(widget());
}

int CProjectListAccessible::childCount() const
{
    return int(view()->orderedProjects().size());
}

QAccessibleInterface* CProjectListAccessible::child(int index) const
{
    const PN::Api::ProjectList projects = view()->orderedProjects();
    if (index < 0 || index >= projects.size())
        return nullptr;
    const PN::Api::ProjectId projectId = projects.at(index).id;
    if (const auto known = m_rows.constFind(projectId); known != m_rows.constEnd())
        if (QAccessibleInterface* row = QAccessible::accessibleInterface(*known))
            return row;
    auto* row = new CProjectRowAccessible(view(), projectId);
    m_rows.insert(projectId, QAccessible::registerAccessibleInterface(row));
    return row;
}

int CProjectListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* row = dynamic_cast<const CProjectRowAccessible*>(child);
    if (!row)
        return -1;
    const PN::Api::ProjectList projects = view()->orderedProjects();
    for (int i = 0; i < projects.size(); ++i)
        if (projects.at(i).id == row->projectId())
            return i;
    return -1;
}

QAccessibleInterface* CProjectListAccessible::childAt(int x, int y) const
{
    const QPoint local = view()->mapFromGlobal(QPoint(x, y));
    const PN::Api::ProjectId projectId = view()->projectIdAt(local);
    if (projectId == 0)
        return nullptr;
    const PN::Api::ProjectList projects = view()->orderedProjects();
    for (int i = 0; i < projects.size(); ++i)
        if (projects.at(i).id == projectId)
            return child(i);
    return nullptr;
}

QAccessibleInterface* CProjectListAccessible::focusChild() const
{
    const PN::Api::ProjectId selected = view()->selectedProjectId();
    const PN::Api::ProjectList projects = view()->orderedProjects();
    for (int i = 0; i < projects.size(); ++i)
        if (projects.at(i).id == selected)
            return child(i);
    return nullptr;
}

CProjectRowAccessible::CProjectRowAccessible(CProjectListView* view, PN::Api::ProjectId id)
    : m_view(view)
    , m_id(id)
{
}

int CProjectRowAccessible::row() const
{
    if (!m_view)
        return -1;
    const PN::Api::ProjectList projects = m_view->orderedProjects();
    for (int i = 0; i < projects.size(); ++i)
        if (projects.at(i).id == m_id)
            return i;
    return -1;
}

bool CProjectRowAccessible::isValid() const
{
    return row() >= 0;
}

QWindow* CProjectRowAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* CProjectRowAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QString CProjectRowAccessible::text(QAccessible::Text type) const
{
    const int index = row();
    if (index < 0 || (type != QAccessible::Name && type != QAccessible::Description))
        return QString();
    const PN::Api::SProject project = m_view->orderedProjects().at(index);
    return type == QAccessible::Name ? project.name : QString();
}

QRect CProjectRowAccessible::rect() const
{
    const int index = row();
    if (index < 0)
        return QRect();
    const QRect local(0, index * CProjectListView::rowPitch, m_view->width(), CProjectListView::rowHeight);
    return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State CProjectRowAccessible::state() const
{
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    const int index = row();
    if (index < 0) {
        state.invalid = true;
        return state;
    }
    state.selected = m_view->selectedProjectId() == m_id;
    state.focused = state.selected && m_view->hasFocus();
    state.invisible = !m_view->isVisible();
    return state;
}
