#pragma once
// Orders a project list for the windows and the tray menu.
#include "core/api/SProject.h"

class CAbstractProjectList;
class CAbstractWorkLog;

namespace PN::Projects {

// The offline project first, then the projects of the work log in its order,
// then the others in list order; the first limit entries (all when limit is
// negative or larger than the list).
PN::Api::ProjectList sortProjectsByRecentWork(const CAbstractProjectList& projects, const CAbstractWorkLog& workLog,
                                              int limit);
// Moves the first entry with id -1 to the front, keeping the others' order.
void moveOfflineProjectToFront(PN::Api::ProjectList& list);

} // namespace PN::Projects
