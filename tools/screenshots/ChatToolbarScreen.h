#pragma once

// The chat's toolbar at a wide and a narrow width, its trailing side fitted and overflowing, and
// its find bar, for the screenshots.

#include <QString>

#include <functional>

class QQuickWindow;

namespace ChatToolbarScreen {
// Draws a chat view with its toolbar wide and narrow, and with find in chat open; `save` writes
// each picture under its name. Returns the number of pictures that could not be made.
int render(const std::function<void(QQuickWindow *, const QString &stem)> &save);
} // namespace ChatToolbarScreen
