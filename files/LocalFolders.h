#pragma once

// The folders of this computer the files screens start in and save to. There is no sandbox here:
// every folder the user may read is reachable, so the folders the user chose are only remembered
// (as plain paths in "files.localBookmarks", the latest in "files.localBookmark") for a pane to
// start in. The Downloads folder is the desktop's own (XDG user dirs), falling back to ~/Downloads.

#include <QString>
#include <QStringList>

#include <optional>

// The user's real home folder (the user database's, else $HOME); worked out once.
QString userHomeFolder();
// The desktop's Downloads folder, symbolic links resolved.
QString downloadsFolder();
// Where downloads are saved: the Downloads folder when it can be written (made when missing),
// else the folder the user chose last, when it can be written; none otherwise.
std::optional<QString> defaultSaveFolder();

namespace local_folders {
// The folder a pane on this computer starts in: the one chosen last while it still is a folder,
// else the latest chosen one that still is; none without one.
std::optional<QString> preferred();
// Remembers a folder the user chose.
void remember(const QString &path);
QStringList remembered();
} // namespace local_folders

// Whether a path of this computer lies where the app may read without asking: always, here.
bool isChosenLocalPath(const QString &path);
