#pragma once

// The desktop's own thumbnails of files of this computer, from the thumbnail cache that file
// managers share: $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails without it), one folder per size
// ("xx-large", "x-large", "large", "normal"), each picture named by the MD5 of the file's URI
// plus ".png". A picture counts only while it is still the file's: its "Thumb::URI" text names
// the file and its "Thumb::MTime" is the file's modification time in whole seconds. Nothing here
// writes to the cache.

#include <QString>

#include <optional>

namespace DesktopThumbnails {
// The cache's folder.
QString cacheFolder();
// The file's URI as the cache names it: "file://" and the absolute path, percent-encoded.
QByteArray fileUri(const QString &path);
// The largest picture the cache holds of the file and that is still the file's; none when it
// holds none (or the file isn't there).
std::optional<QString> lookup(const QString &path);
// Whether the picture at `thumbnail` is one of the file `uri` modified at `mtime` (seconds).
bool matches(const QString &thumbnail, const QByteArray &uri, qint64 mtime);
} // namespace DesktopThumbnails
