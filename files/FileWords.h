#pragma once

// The symbol that stands for a file by its name's extension, and the message of the confirmation
// before items are deleted.

#include "files/FileItem.h"
#include "files/FileLocation.h"

#include <QList>
#include <QString>

class FilesApp;

// A symbol name of the icon table ("doc", "photo", "doc.zipper", ...); only the last extension
// counts, in any letter case.
QString fileSymbol(const QString &name);
// "It's deleted, not moved to the Trash." and the like.
QString deleteWarning(const QList<FileItem> &items, const FileLocation &location, FilesApp *app);
