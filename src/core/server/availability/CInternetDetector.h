#pragma once
#include "core/server/availability/CAbstractInternetDetector.h"

#include <QNetworkInformation>

// Follows the system's network reachability through QNetworkInformation. Only
// "Online" counts as connected. Without a reachability backend it assumes a
// connection for the whole run (changed only through setConnected).
class CInternetDetector : public CAbstractInternetDetector
{
    Q_OBJECT

public:
    enum class EBackend {
        System,  // load the system's reachability backend
        None,    // follow nothing; the state comes from setConnected and applyReachability
    };

    explicit CInternetDetector(QObject* parent = nullptr);
    explicit CInternetDetector(EBackend backend, QObject* parent = nullptr);
    ~CInternetDetector() override;

    bool isConnected() const override;
    void setConnected(bool connected) override;

    // Takes a reachability value as the system reports it. Called from the
    // backend's thread; also lets a caller feed reachability changes.
    void applyReachability(QNetworkInformation::Reachability reachability);

private:
    struct Private;
    Private* d;
};
