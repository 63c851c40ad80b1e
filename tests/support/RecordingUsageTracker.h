#pragma once
// A usage tracker that keeps every event as "kind/name".
#include "ui/analytics/CAbstractUsageTracker.h"

#include <QString>
#include <QStringList>

namespace PN::Test {

class RecordingUsageTracker : public CAbstractUsageTracker
{
public:
    void trackDesktopClientLaunched() override { events.append(QStringLiteral("launched")); }
    void trackUiControlInteracted(const char* controlType, const char* title) override
    {
        events.append(QString::fromUtf8(controlType) + QLatin1Char('/') + QString::fromUtf8(title));
    }

    QStringList events;
};

} // namespace PN::Test
