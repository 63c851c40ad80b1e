// The order of the pictures follows the one set of services: signed out on a
// fresh database, one sign-in (its first project list late, then empty), the
// signed-in windows, one sign-out for what an earlier sign-in leaves behind.
#include "WindowShots.h"

#include "MainWindowShots.h"
#include "PopupShots.h"
#include "PreferencesShots.h"
#include "ProjectListShots.h"
#include "ShotServices.h"
#include "SignInShots.h"
#include "TrayShots.h"

using namespace PN::Test;

QList<SWindowShot> windowShots()
{
    QList<SWindowShot> shots;
    shots += stateStep([] { shotServices(); });
    shots += signedOutShots();
    shots += preferencesSignedOutShots();
    shots += traySignedOutShots();

    shots += stateStep([] {
        delayFirstProjectList();
        shotServices().signIn();
    });
    shots += projectListLoadingShots();
    shots += trayLoadingShots();
    shots += stateStep(waitForEmptyProjectList);
    shots += projectListEmptyShots();
    shots += trayEmptyShots();
    shots += stateStep([] {
        restoreProjectList();
        addWorkLog();
    });

    shots += mainWindowShots();
    shots += projectListShots();
    shots += trayShots();
    shots += popupShots();
    shots += preferencesShots();
    shots += projectListOfflineShots();
    shots += mergeDialogShots();

    shots += stateStep([] {
        shotServices().reset();
        shotServices().signOut();
    });
    shots += rememberedSignInShots();
    return shots;
}
