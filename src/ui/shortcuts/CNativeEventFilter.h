#pragma once
// Passes X key presses of grabbed keys to the shortcut registered for them.
// Serves the key-grabbing mode of QxtGlobalShortcut only; never consumes an event.
#include <QAbstractNativeEventFilter>

class CNativeEventFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};
