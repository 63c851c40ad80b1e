// A user-interface file that includes the composition root; the toolkit and
// the layers below are its own to use. Not compiled.
#include "application_manager/CApplicationManager.h"
#include "core/settings/CSetting.h"
#include "tracking/manager/CAbstractTrackingManager.h"

#include <gtk/gtk.h>
