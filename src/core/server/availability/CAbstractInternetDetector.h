#pragma once
#include <QObject>

// Whether the machine has a route to the Internet, as the operating system sees it.
// Lives on the main thread.
class CAbstractInternetDetector : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractInternetDetector() override = default;

    virtual bool isConnected() const = 0;
    // Forces the state until the system reports its next reachability change.
    virtual void setConnected(bool connected) = 0;

signals:
    // Emitted on every change of isConnected().
    void connectionStateChanged(bool connected);
};
