#include "ui/windows/main_window/project_list/ProjectListOrder.h"

#include "core/projects/ProjectListSorting.h"

#include <algorithm>

namespace PN::Ui {

PN::Api::ProjectList orderProjects(const PN::Api::ProjectList& items, const PN::Api::ProjectList& recentWork,
                                   int sortingMethod)
{
    using PN::Api::SProject;
    PN::Api::ProjectList list;
    switch (sortingMethod) {
    case 0:
        return recentWork;
    case 1:
        list = recentWork;
        std::reverse(list.begin(), list.end());
        break;
    case 3:
        list = items;
        std::sort(list.begin(), list.end(), [](const SProject& a, const SProject& b) { return a.name > b.name; });
        break;
    case 4:
        list = items;
        std::sort(list.begin(), list.end(),
                  [](const SProject& a, const SProject& b) { return a.createdAt > b.createdAt; });
        break;
    case 5:
        list = items;
        std::sort(list.begin(), list.end(),
                  [](const SProject& a, const SProject& b) { return a.createdAt < b.createdAt; });
        break;
    default:
        list = items;
        std::sort(list.begin(), list.end(), [](const SProject& a, const SProject& b) { return a.name < b.name; });
        break;
    }
    PN::Projects::moveOfflineProjectToFront(list);
    return list;
}

} // namespace PN::Ui
