// Anchors the interface's meta-object code in this library.
#include "core/user/CAbstractUserSession.h"
