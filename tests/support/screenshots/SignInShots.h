#pragma once
#include "WindowShots.h"

// The windows that need no signed-in user: the base window, about, the tour's
// pages and the sign-in windows before anyone signed in here.
QList<SWindowShot> signedOutShots();
// The offline sign-in once an address is remembered (after the sign-out).
QList<SWindowShot> rememberedSignInShots();
