#pragma once

// Screens of a chat's side pane: the chat beside a terminal and a Files tab with the tab tray,
// the empty pane, and the archived chats sheet.

#include <QString>

#include <functional>

class AppModel;
class QQuickWindow;

namespace ChatPanesScreen {
// Renders each screen over `app` and hands it to `save`; the number of screens that failed.
int render(AppModel &app, const std::function<void(QQuickWindow *, const QString &)> &save);
} // namespace ChatPanesScreen
