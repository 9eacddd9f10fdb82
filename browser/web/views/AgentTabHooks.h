#pragma once

// The browser agent's side of the app's web tabs: whether it acts in a tab now and when it last
// did (which tells the agent's downloads and input from the person's), the person's answer for a
// download or a redirect of a page it drives, and the person's own use of a tab, all answered by
// the app's one BrowserAgent.

#include "browser/web/views/WebTab.h"

class BrowserAgent;

// Hooks that answer nothing once `agent` has gone (no acting, no download, every redirect let
// through as a tab without an agent lets it).
WebAgentHooks agentTabHooks(BrowserAgent *agent);
