#pragma once

// The agent screens, for the screenshots: the API keys page, the connect card, the plan sign-in
// that runs the agent's own program in a terminal, and the one by a device code.

#include <QString>

#include <functional>

class AppModel;
class QQuickWindow;

namespace AgentScreensScreen {
// Draws each screen over `app` (its key library gets sample keys); `save` writes each picture
// under its name. Returns the number of pictures that could not be made.
int render(AppModel &app, const std::function<void(QQuickWindow *, const QString &stem)> &save);
} // namespace AgentScreensScreen
