#pragma once

// The names the app shows for itself and for agent programs.

#include "agents/AgentDisplayName.h"

#include <QString>

// The app's display name: the compiled-in name "Vantle", unless the environment variable
// VANTLE_DISPLAY_NAME names another (as a build's information list would).
QString appDisplayName();
