#pragma once

// Screens of the browser agent on the person's side: a chat's web tab with the agent control at
// rest and at work, its pointer, the waiting tray under the tab, the agent access menu and the
// activity log; and the settings' Browser page.

#include <QString>

#include <functional>

class AppModel;
class QQuickWindow;

namespace BrowserAccessScreen {
// Renders each screen over `app` and hands it to `save`; the number of screens that failed.
int render(AppModel &app, const std::function<void(QQuickWindow *, const QString &)> &save);
} // namespace BrowserAccessScreen
