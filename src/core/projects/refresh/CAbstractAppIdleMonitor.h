#pragma once
#include <QObject>

// Whether the user has left the application alone for a while.
class CAbstractAppIdleMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractAppIdleMonitor() override = default;

    virtual bool isIdle() const = 0;
};
