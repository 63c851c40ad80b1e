#pragma once
#include <QObject>

// Decides when the project list is asked of the server.
class CAbstractProjectListUpdater : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractProjectListUpdater() override = default;

public slots:
    // After a window was shown: the first list since sign-in, unless one came.
    virtual void requestInitialUpdate() = 0;
    // A synchronisation the user asked for, or a change the server announced.
    virtual void forceUpdate() = 0;
    // A poll: only when due, the server reachable and the application in use.
    virtual void updateIfDue() = 0;
    // For good (a fatal error: no list could be stored): nothing is asked any more.
    virtual void stop() = 0;
};
