#pragma once
#include <QIODevice>
#include <QString>

#include "core/logging/QxtPrivate.h"

class QxtAbstractFileLoggerEngine;

struct QxtAbstractFileLoggerEnginePrivate : public QxtPrivate<QxtAbstractFileLoggerEngine>
{
    QString logFileName;
    QIODevice::OpenMode openMode;
    // A failing file is reported once, not with every entry.
    bool failureReported = false;
};
