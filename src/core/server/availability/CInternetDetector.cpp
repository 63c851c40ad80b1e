/*
 * Keeps a single connected flag and emits a signal when it flips. The system's reachability
 * signal, the fallback without a backend and setConnected all feed applyReachability, which
 * reduces the value to a bool and drops repeats. The system's signal may come from another thread,
 * hence the atomic flag.
 */
#include "core/server/availability/CInternetDetector.h"

#include "core/logging/Log.h"

#include <atomic>

struct CInternetDetector::Private
{
    explicit Private(CInternetDetector* owner) : owner(owner) {}

    void loadSystemBackend();

    CInternetDetector* owner;
    // Written from the thread that emits the reachability signal.
    std::atomic<bool> connected{false};
    // Stays empty when no backend was connected; disconnecting it is then a harmless no-op.
    QMetaObject::Connection reachabilityConnection;
};

void CInternetDetector::Private::loadSystemBackend()
{
    QNetworkInformation* information = nullptr;
    if (!QNetworkInformation::loadDefaultBackend()) {
        logWarning(QStringLiteral("Failed to load default QNetworkInformation backend"));
    } else if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        logWarning(QStringLiteral("Failed to load Reachability feature for QNetworkInformation backend"));
    } else {
        information = QNetworkInformation::instance();
    }

    if (information) {
        // Runs during construction, before anyone can be connected to the detector's signal, so
        // users must read isConnected() for the starting state.
        owner->applyReachability(information->reachability());
        // The backend instance lives for the whole process; the connection is
        // dropped in the destructor so that it never reaches a deleted detector.
        CInternetDetector* detector = owner;
        // The context object is the backend, so Qt does not drop this connection when the detector
        // goes. The direct connection updates the flag in the emitting thread without waiting for
        // an event loop.
        reachabilityConnection = QObject::connect(
            information, &QNetworkInformation::reachabilityChanged, information,
            [detector](QNetworkInformation::Reachability reachability) { detector->applyReachability(reachability); },
            Qt::DirectConnection);
        return;
    }

    logWarning(QStringLiteral(
        "QNetworkInformation unavailable, can not detect changes in Internet connectivity, assuming online"));
    owner->applyReachability(QNetworkInformation::Reachability::Online);
}

CInternetDetector::CInternetDetector(QObject* parent)
    : CInternetDetector(EBackend::System, parent)
{
}

CInternetDetector::CInternetDetector(EBackend backend, QObject* parent)
    : CAbstractInternetDetector(parent)
    , d(new Private(this))
{
    // With EBackend::None the flag keeps its initial false, so the detector starts disconnected.
    if (backend == EBackend::System)
        d->loadSystemBackend();
}

CInternetDetector::~CInternetDetector()
{
    // Comes before the delete because the connected lambda reaches d through applyReachability.
    QObject::disconnect(d->reachabilityConnection);
    delete d;
}

bool CInternetDetector::isConnected() const
{
    return d->connected;
}

void CInternetDetector::setConnected(bool connected)
{
    logInfo(QStringLiteral("Setting Internet connection state to %1")
                .arg(connected ? QStringLiteral("connected") : QStringLiteral("disconnected")));
    applyReachability(connected ? QNetworkInformation::Reachability::Online
                                : QNetworkInformation::Reachability::Disconnected);
}

void CInternetDetector::applyReachability(QNetworkInformation::Reachability reachability)
{
    // A local network or a captive site is no way to the API server.
    const bool connected = reachability == QNetworkInformation::Reachability::Online;
    // Storing and comparing are one atomic step, so two threads reporting the same value cannot
    // both take it for a change. After false, a first Online passes and a second returns here.
    if (d->connected.exchange(connected) == connected)
        return;
    logInfo(QStringLiteral("Internet connection %1").arg(connected ? QStringLiteral("detected") : QStringLiteral("lost")));
    // Emitted in the calling thread; receivers living in another thread get it queued under Qt's
    // default connection type.
    emit connectionStateChanged(connected);
}
