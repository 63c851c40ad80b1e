#pragma once
#include "core/logging/QxtLoggerEngine.h"

class QIODevice;
struct QxtAbstractIOLoggerEnginePrivate;

// An engine that writes to a QIODevice; the device is not owned here.
class QxtAbstractIOLoggerEngine : public QxtLoggerEngine
{
public:
    explicit QxtAbstractIOLoggerEngine(QIODevice* device = nullptr);
    ~QxtAbstractIOLoggerEngine() override;

    QIODevice* device() const;
    // Replaces the pointer only; the old device is neither closed nor deleted.
    void setDevice(QIODevice* device);

private:
    QxtAbstractIOLoggerEnginePrivate* m_d;
};
