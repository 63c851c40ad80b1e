#pragma once
// What screen readers see of the painted project list: the list, and one row
// per project in the order shown, named after the project.
#include "core/api/SProject.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class CProjectListView;

class CProjectListAccessible : public QAccessibleWidget
{
public:
    explicit CProjectListAccessible(CProjectListView* view);
    ~CProjectListAccessible() override;

    // Hands the list its interface; installed once with QAccessible::installFactory.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    CProjectListView* view() const;

    // Row interfaces by project, registered with (and owned by) QAccessible's cache.
    mutable QHash<PN::Api::ProjectId, QAccessible::Id> m_rows;
};

class CProjectRowAccessible : public QAccessibleInterface
{
public:
    CProjectRowAccessible(CProjectListView* view, PN::Api::ProjectId id);

    PN::Api::ProjectId projectId() const { return m_id; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    int row() const;

    QPointer<CProjectListView> m_view;
    PN::Api::ProjectId m_id;
};
