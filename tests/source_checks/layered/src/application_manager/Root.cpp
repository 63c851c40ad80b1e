// The composition root may include every layer. Not compiled.
#include "application_manager/CApplicationManager.h"
#include "core/projects/CProjectList.h"
#include "tracking/activity/CProjectActivities.h"
#include "ui/windows/CGuiManager.h"
