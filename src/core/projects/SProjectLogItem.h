#pragma once
#include "core/api/SProject.h"

#include <QDateTime>
#include <QMetaType>
#include <vector>

namespace PN::Common {

// When the user last worked on a project and how long on that day.
struct SProjectLogItem
{
    PN::Api::ProjectId projectId = 0;
    QDateTime lastWorked;     // local time
    int workedSeconds = 0;    // on the calendar day of lastWorked

    bool operator==(const SProjectLogItem&) const = default;
};

using ProjectLogList = std::vector<SProjectLogItem>;

} // namespace PN::Common

Q_DECLARE_METATYPE(PN::Common::SProjectLogItem)
Q_DECLARE_METATYPE(PN::Common::ProjectLogList)
