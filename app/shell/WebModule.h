#pragma once

// The web module: the live web tab, its views and Qt WebEngine under them. The app doesn't link
// it; it is loaded the first time a web page shows (or website data is cleared), so that a run
// that shows no page never maps the web engine. Main thread only.

class QObject;
class QQmlEngine;

namespace WebModule {

// Loads the module once and keeps it for the run; true when it is there, false (with the reason
// logged) when it can't be loaded. A program that links the module itself has it at once.
bool load();
bool isLoaded();
// The web engine object of `engine` (made on first use), loading the module first when `loading`;
// null when the module isn't there.
QObject *engineOf(QQmlEngine &engine, bool loading);

} // namespace WebModule
