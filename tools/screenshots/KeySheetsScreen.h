#pragma once

// The key sheets of the model control and the plan sign-in by code, for the screenshots.

#include <QString>

#include <functional>

class QQuickWindow;

namespace KeySheetsScreen {
// Draws the add-key sheet, the choose-key sheet and the plan sign-in with a code on show; `save`
// writes each picture under its name. Returns the number of pictures that could not be made.
int render(const std::function<void(QQuickWindow *, const QString &stem)> &save);
} // namespace KeySheetsScreen
