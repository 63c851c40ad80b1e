/*
 * Keeps an engine's on/off switch and its set of levels as a bit mask. The enable and disable
 * methods go through the virtual setters, so an override sees the changes made by them; the logger
 * reads both values before it has an entry written.
 */
#include "core/logging/QxtLoggerEngine.h"

#include "core/logging/QxtLoggerEnginePrivate.h"

QxtLoggerEngine::QxtLoggerEngine()
    : m_d(new QxtLoggerEnginePrivate)
{
    m_d->setPublic(this);
}

QxtLoggerEngine::~QxtLoggerEngine()
{
    // Not through loggerInstance(): deleting an engine must never create the
    // logger, nor touch one that is being torn down at process end.
    if (QxtLogger* logger = QxtLogger::existingInstance()) logger->detachLoggerEngine(this);
    delete m_d;
}

void QxtLoggerEngine::setEnabled(bool on)
{
    m_d->enabled = on;
}

void QxtLoggerEngine::setLevelsEnabled(QxtLogger::LogLevels levels, bool on)
{
    if (on)
        m_d->levels |= levels.toInt();
    else
        m_d->levels &= ~levels.toInt();
}

bool QxtLoggerEngine::isEnabled() const
{
    return m_d->enabled;
}

void QxtLoggerEngine::enable()
{
    setEnabled(true);
}

void QxtLoggerEngine::disable()
{
    setEnabled(false);
}

void QxtLoggerEngine::enableLevels(QxtLogger::LogLevels levels)
{
    setLevelsEnabled(levels, true);
}

void QxtLoggerEngine::disableLevels(QxtLogger::LogLevels levels)
{
    setLevelsEnabled(levels, false);
}

// One shared bit is enough: a mask of 12 accepts WarningLevel (8), and NoLevels is never accepted.
bool QxtLoggerEngine::isLevelEnabled(QxtLogger::LogLevel level) const
{
    return (m_d->levels & level) != 0;
}
