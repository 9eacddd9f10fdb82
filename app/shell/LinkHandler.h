#pragma once

// The app as the desktop's handler of its "vantle:" links: a desktop entry in the user's
// applications folder that starts the app with the clicked link, set as the default for the
// scheme. A later start hands its link to the running app, which opens a pairing link in
// Settings → Account → Add Device.

#include <QString>
#include <QStringList>

#include <optional>

namespace LinkHandler {
// The desktop entry that starts `program` with a clicked link.
QString desktopEntry(const QString &program);
// The link among a start's arguments ("vantle:" or the older "dornalt:" scheme); none without.
std::optional<QString> linkArgument(const QStringList &arguments);
// Whether a handed link asks to add a device to the account.
bool isPairingLink(const QString &link);
// Writes the entry (when it differs) and makes it the scheme's default. Not for a profile of its
// own (VANTLE_HOME, as tests use) or with VANTLE_NO_LINK_HANDLER set.
void registerForLinks(const QString &program);
} // namespace LinkHandler
