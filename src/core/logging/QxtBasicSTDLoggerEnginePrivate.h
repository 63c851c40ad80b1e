/*
 * Holds the two console streams, which the engine creates and deletes.
 */
#pragma once
#include <QTextStream>

#include "core/logging/QxtPrivate.h"

class QxtBasicSTDLoggerEngine;

struct QxtBasicSTDLoggerEnginePrivate : public QxtPrivate<QxtBasicSTDLoggerEngine>
{
    QTextStream* errStream = nullptr;
    QTextStream* outStream = nullptr;
};
