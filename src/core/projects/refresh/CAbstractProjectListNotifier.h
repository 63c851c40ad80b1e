#pragma once
#include <QObject>

// The server's push channel for changes of the project list.
class CAbstractProjectListNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractProjectListNotifier() override = default;

    // True while the channel's socket is connected.
    virtual bool isConnected() const = 0;

signals:
    // True once connected and subscribed, false when the connection was lost.
    void connected(bool connected);
    // The server announced that the project list changed.
    void refreshProjectList();
};
