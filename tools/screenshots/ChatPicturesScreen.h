#pragma once

// A chat's row of pictures, the picture viewer open on one of them, and a picture's menu, for the
// screenshots.

#include <QString>

#include <functional>

class QQuickWindow;

namespace ChatPicturesScreen {
// Draws the row, the viewer and the menu; `save` writes each picture under its name. Returns the
// number of pictures that could not be made.
int render(const std::function<void(QQuickWindow *, const QString &stem)> &save);
} // namespace ChatPicturesScreen
