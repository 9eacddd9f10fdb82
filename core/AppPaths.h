#pragma once

#include <QString>

// Where the app keeps its files. With $VANTLE_HOME set (tests set it to a temporary folder) every
// folder lies below it; otherwise the XDG data, config and cache folders are used.
namespace AppPaths {
// The "Application Support" folder; stores append "Vantle/<file>".
QString applicationSupport();
// applicationSupport() + "/Vantle".
QString appSupport();
// The user's caches folder + "/Vantle".
QString caches();
// Folder of the defaults file.
QString config();
// A private folder (mode 0700) under the caches folder for temporary files; created on demand.
QString privateTemp();
} // namespace AppPaths

// Writes data to path whole and atomically (written aside, flushed and synced to the disk, then
// moved into place), creating the folder first. On failure the file that was there stays as it
// was, the failure is reported to SaveFailures, and UserError is thrown with the reason. With
// `ownerOnly` the file is readable and writable by its owner only (0600) from its first byte.
void writeFileAtomically(const QString &path, const QByteArray &data, bool ownerOnly = false);

// Moves a file that could not be read aside as "<name>.unreadable-<UTC time>" so that a store's
// first write never destroys it. Returns the new path, or an empty text when nothing was moved.
QString moveAsideUnreadable(const QString &path);
