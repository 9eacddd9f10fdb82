#pragma once

#include <QString>
#include <QUrl>

// How a link found in an agent's text (a reply, a QR code block) may leave the app: web and mail
// links open in the system at once, script links, local files and this app's own links never
// do, and every other scheme opens only after the person confirms it.
enum class LinkOpening { open, confirm, never };

LinkOpening linkOpening(const QUrl &url);
// The schemes this app answers itself ("vantle", the older "dornalt", "vantle-show-in-files").
bool isAppScheme(const QString &scheme);
