#pragma once

// The app's windows named for the desktop by the desktop entry's id (app.vantle.Vantle, the
// entry's StartupWMClass), so that docks and task bars tie each window to its launcher and icon.
// On X11 that is the class half of each window's WM_CLASS, which Qt would make of the application
// name ("Vantle"): it is written over before the window is first shown, its instance half (the
// program's name, or Qt's -name) kept. On Wayland Qt takes the app id from the desktop file name
// itself.

#include <QByteArray>
#include <QString>

class QGuiApplication;

namespace WindowClass {
// From now on every window of `app` gets `id` as its class (on X11; elsewhere nothing changes).
void install(QGuiApplication &app, const QString &id);
// A WM_CLASS value: the instance and the class, each ended by a NUL; the instance of `current`
// (the value Qt wrote) is kept, else `fallback` is the instance.
QByteArray value(const QByteArray &current, const QString &id, const QString &fallback);
} // namespace WindowClass
