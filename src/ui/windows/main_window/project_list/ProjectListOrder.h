#pragma once
// The display orders of the main window's project list, by the value of the
// "project-sorting" setting (the index of the sort box's choice):
//   0 last tracked, most recent first   1 last tracked, oldest first
//   2 name A-Z (also any unknown value)  3 name Z-A
//   4 created, newest first              5 created, oldest first
// The offline project (-1) always comes first.
#include "core/api/SProject.h"

namespace PN::Ui {

// items: the project list's own order; recentWork: the same projects ordered by
// recent work (offline project first).
PN::Api::ProjectList orderProjects(const PN::Api::ProjectList& items, const PN::Api::ProjectList& recentWork,
                                   int sortingMethod);

} // namespace PN::Ui
