#pragma once

// The reply screens of the screenshots: an agent reply with every block kind and the cards of its
// files in each state (on the server, waiting for a yes, downloading, saved, refused, being
// checked), the menu over a link, and the question before a link leaves the app.

#include <functional>

class QQuickWindow;
class QString;

namespace ReplyScreen {
// Hands each picture to `grab` (the window and the picture's name). The number of failures, each
// told on standard error.
int render(const std::function<void(QQuickWindow *, const QString &)> &grab);
} // namespace ReplyScreen
