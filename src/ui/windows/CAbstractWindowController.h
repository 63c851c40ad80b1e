#pragma once
// A window's controller: a view that has one forwards these operations to it.
#include <QObject>
#include <QVariant>

class CAbstractWindowController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractWindowController() override = default;

    virtual void init() = 0;
    virtual void setShowParam(const QVariant& showParam) = 0;
    virtual bool canShow(const QVariant& showParam) = 0;
    virtual bool shouldActivate(const QVariant& showParam) = 0;
};
