#pragma once

// The desktop's default web browser as menus name it ("Open in Firefox").

#include <QString>

namespace browser {

// The name of the desktop entry xdg-settings reports; "Browser" when there is none. Looked up
// once per run.
QString defaultBrowserName();

} // namespace browser
