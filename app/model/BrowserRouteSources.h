#pragma once

// What the browser's routes read from the app: its servers, saved forwards, forward runner and
// browser entries, and whether the VPN alone reaches a saved forward (it serves the forward and
// is not on).

#include "browser/BrowserRoute.h"

class AppModel;

BrowserRoute::Sources browserRouteSources(AppModel &app);
