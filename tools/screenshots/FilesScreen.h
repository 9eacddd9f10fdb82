#pragma once

// The files view of the screenshots: two panes over sample folders of this computer, a selection
// with the command bar, a finished and a running transfer, and the narrow form beside a chat.

#include <QString>

#include <functional>

class QQuickWindow;

namespace FilesScreen {
// Draws the files view wide and narrow; `save` writes each picture under its name. Returns the
// number of pictures that could not be made.
int render(const std::function<void(QQuickWindow *, const QString &stem)> &save);
} // namespace FilesScreen
