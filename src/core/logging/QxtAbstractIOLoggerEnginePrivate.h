/*
 * Holds the borrowed device of an I/O engine; null means none.
 */
#pragma once
#include "core/logging/QxtPrivate.h"

class QIODevice;
class QxtAbstractIOLoggerEngine;

struct QxtAbstractIOLoggerEnginePrivate : public QxtPrivate<QxtAbstractIOLoggerEngine>
{
    QIODevice* device = nullptr;
};
