#pragma once

// The Set Up sheet of the screenshots, in each of its phases, against a scripted server, so that
// nothing reaches the network.

#include <functional>

class AppModel;
class QQuickWindow;
class QString;

namespace SetUpScreen {
// Adds a server to `model`, walks its Set Up sheet through checking, the plan, the run, the key
// offer, the results (done, and with the Admin steps left for later) and a failed check, and
// hands each picture to `grab`. Takes the server and its keys away again. The number of failures,
// each told on standard error.
int render(AppModel &model, const std::function<void(QQuickWindow *, const QString &)> &grab);
} // namespace SetUpScreen
