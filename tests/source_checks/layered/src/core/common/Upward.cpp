// What the layer check must find in a core file: includes of the layers above
// and of the desktop toolkit. Not compiled.
#include "core/common/Upward.h"

#include "../../application_manager/CApplicationManager.h"
#include "core/api/SProject.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "Sibling.h"

#include <QObject>
#  include <gtk/gtk.h>
