/*
 * Holds an engine's state; levels is a mask of LogLevel bits.
 */
#pragma once
#include "core/logging/QxtLogger.h"
#include "core/logging/QxtPrivate.h"

class QxtLoggerEngine;

struct QxtLoggerEnginePrivate : public QxtPrivate<QxtLoggerEngine>
{
    int levels = QxtLogger::AllLevels;
    bool enabled = true;
};
