#include "tracking/activity/LegacyActivityId.h"

#include <QHash>
#include <QStringView>

PN::Api::ActivityId PN::Tracking::legacyActivityId(const QString& text)
{
    // Seed 0, not the process-wide seed: the id must be the same in every run.
    return PN::Api::ActivityId(qHash(QStringView(text), size_t(0)));
}
