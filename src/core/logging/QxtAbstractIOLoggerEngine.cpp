/*
 * Stores the device pointer that derived engines write to, without opening, closing or deleting
 * it.
 */
#include "core/logging/QxtAbstractIOLoggerEngine.h"

#include "core/logging/QxtAbstractIOLoggerEnginePrivate.h"

QxtAbstractIOLoggerEngine::QxtAbstractIOLoggerEngine(QIODevice* device)
    : m_d(new QxtAbstractIOLoggerEnginePrivate)
{
    m_d->setPublic(this);
    m_d->device = device;
}

QxtAbstractIOLoggerEngine::~QxtAbstractIOLoggerEngine()
{
    // Frees the private data alone; a device still set is left untouched.
    delete m_d;
}

QIODevice* QxtAbstractIOLoggerEngine::device() const
{
    return m_d->device;
}

void QxtAbstractIOLoggerEngine::setDevice(QIODevice* device)
{
    m_d->device = device;
}
