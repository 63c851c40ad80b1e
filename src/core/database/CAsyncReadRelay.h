#pragma once
// Carries the end of an asynchronous read to its receiver. The receiver is
// connected while the caller knows it alive; Qt then drops the delivery by
// itself when the receiver is destroyed first, before or after the signal.
#include <QObject>

class CAsyncReadRelay : public QObject
{
    Q_OBJECT

signals:
    void ready();
    // Steps of a long job, reported while it runs.
    void progress(int current, int total);
};
