#pragma once
#include <QObject>

// Whether the API server can be reached: the machine is online and the server
// answers. Lives on the main thread; most services check isAvailable() before
// sending anything and follow availabilityChanged().
class CAbstractApiServerAvailabilityChecker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractApiServerAvailabilityChecker() override = default;

    virtual bool isAvailable() const = 0;
    virtual void setAvailable(bool available) = 0;

public slots:
    // Begins checking at once and then periodically.
    virtual void start() = 0;
    // Ends checking; the server then counts as unavailable.
    virtual void stop() = 0;

signals:
    void availabilityChanged(bool available);
};
