#pragma once

// The app model of a QML engine: the host puts it on the engine before loading any view, and
// every view type of the app finds it through the object it serves, as a view finds its model in
// its environment.

class AppModel;
class QObject;
class QQmlEngine;

namespace EngineApp {
// Puts the model on the engine (none removes it).
void set(QQmlEngine &engine, AppModel *app);
// The model of the engine `object` was made by (or of the engine itself); null when none.
AppModel *of(const QObject *object);
} // namespace EngineApp
