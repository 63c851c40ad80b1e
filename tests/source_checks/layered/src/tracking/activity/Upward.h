#pragma once
// A tracking header that includes the user interface. Not compiled.
#include "core/api/SActivity.h"
#include "tracking/activity/CAbstractActivityDispatcher.h"
#include <ui/windows/CAbstractWindowManager.h>
