#pragma once
// Per project, when the user last worked on it: the order of recent projects.
#include "core/projects/SProjectLogItem.h"

#include <QObject>

class CAbstractWorkLog : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractWorkLog() override = default;

    // Most recently worked first.
    virtual PN::Common::ProjectLogList items() const = 0;
    virtual PN::Common::SProjectLogItem item(PN::Api::ProjectId projectId) const = 0;
    virtual int count() const = 0;

public slots:
    virtual void insertItem(PN::Api::ProjectId id, int secondsWorked, QDateTime sessionStart) = 0;
    void insertItem(PN::Api::ProjectId id, int secondsWorked) { insertItem(id, secondsWorked, QDateTime::currentDateTime()); }

signals:
    void itemsChanged(PN::Common::ProjectLogList items);
};
