#pragma once
#include "core/api/SProject.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace PN::Common {

// Time the user adds by hand instead of tracking it.
struct SManualTimeEntry
{
    PN::Api::ProjectId projectId = 0;
    int minutes = 0;
    QDateTime startTime;   // local time
    QString description;

    bool operator==(const SManualTimeEntry&) const = default;
};

} // namespace PN::Common

Q_DECLARE_METATYPE(PN::Common::SManualTimeEntry)
