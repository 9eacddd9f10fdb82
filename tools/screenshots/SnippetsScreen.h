#pragma once

// The snippets, for the screenshots: a terminal with its snippet bar and the picker open, the
// fill-in sheet, the snippet editor and the snippet library page.

#include <QString>

#include <functional>

class AppModel;
class QQuickWindow;

namespace SnippetsScreen {
// Draws each on a sample library of the model's first server; `save` writes each picture under
// its name. Returns the number of pictures that could not be made.
int render(AppModel &model, const std::function<void(QQuickWindow *, const QString &stem)> &save);
} // namespace SnippetsScreen
