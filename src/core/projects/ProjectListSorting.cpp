#include "core/projects/ProjectListSorting.h"

#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractWorkLog.h"

namespace PN::Projects {

namespace {

void moveToFront(PN::Api::ProjectList& list, PN::Api::ProjectId id)
{
    for (qsizetype i = 1; i < list.size(); ++i) {
        if (list[i].id == id) {
            list.move(i, 0);
            return;
        }
    }
}

} // namespace

PN::Api::ProjectList sortProjectsByRecentWork(const CAbstractProjectList& projects, const CAbstractWorkLog& workLog,
                                              int limit)
{
    PN::Api::ProjectList list = projects.items();
    const PN::Common::ProjectLogList log = workLog.items();
    for (auto item = log.rbegin(); item != log.rend(); ++item)
        moveToFront(list, item->projectId);
    moveOfflineProjectToFront(list);
    if (limit >= 0 && limit < list.size())
        list.resize(limit);
    return list;
}

void moveOfflineProjectToFront(PN::Api::ProjectList& list) { moveToFront(list, -1); }

} // namespace PN::Projects
