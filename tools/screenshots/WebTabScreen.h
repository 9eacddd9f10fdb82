#pragma once

// A web tab's view, for the screenshots: the bar over a page that couldn't be opened, and the
// address field and find bar open over a page drawn in another window. No page is loaded.

#include <QString>

#include <functional>

class AppModel;
class QQuickWindow;

namespace WebTabScreen {
// Draws each for a web entry of the model's first server; `save` writes each picture under its
// name. Returns the number of pictures that could not be made.
int render(AppModel &model, const std::function<void(QQuickWindow *, const QString &stem)> &save);
} // namespace WebTabScreen
