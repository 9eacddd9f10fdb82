#pragma once

// The controls beside the composer, drawn with each popover open, for the screenshots.

#include <QString>

#include <functional>

class QQuickWindow;

namespace ControlsScreen {
// Draws the row, each control's popover, the note line and a draft's banner; `save` writes each
// picture under its name. Returns the number of pictures that could not be made.
int render(const std::function<void(QQuickWindow *, const QString &stem)> &save);
} // namespace ControlsScreen
