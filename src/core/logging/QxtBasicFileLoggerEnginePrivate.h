/*
 * Holds the header's time format; the default has milliseconds but no date.
 */
#pragma once
#include <QString>

#include "core/logging/QxtPrivate.h"

class QxtBasicFileLoggerEngine;

struct QxtBasicFileLoggerEnginePrivate : public QxtPrivate<QxtBasicFileLoggerEngine>
{
    QString dateFormat = QStringLiteral("hh:mm:ss.zzz");
};
