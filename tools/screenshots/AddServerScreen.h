#pragma once

// The add-server sheet of the screenshots: the wizard's details, the host identity to compare and
// the login step, against a scripted server, so that nothing reaches the network.

#include <functional>

class AppModel;
class QQuickWindow;
class QString;

namespace AddServerScreen {
// Walks a new wizard of `model` through its first three steps and hands each picture to `grab`
// (the window and the picture's name). The number of failures, each told on standard error.
int render(AppModel &model, const std::function<void(QQuickWindow *, const QString &)> &grab);
} // namespace AddServerScreen
