#pragma once

// The sheets over a web tab (a page's prompt, the HTTP sign-in) and a page that didn't load, for
// the screenshots.

#include <QString>

#include <functional>

class QQuickWindow;

namespace WebSheetsScreen {
// Draws each over a stand-in page; `save` writes each picture under its name. Returns the number
// of pictures that could not be made.
int render(const std::function<void(QQuickWindow *, const QString &stem)> &save);
} // namespace WebSheetsScreen
