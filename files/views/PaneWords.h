#pragma once

// The small rules and texts of the files screens: which table columns fit a width, how a header
// click changes a pane's order, the problem bar's sentence, a row's icon and cells, the words of
// transfers, the name-conflict prompt, the delete question and the window's bottom controls.

#include "files/FileItem.h"
#include "files/FilesItem.h"

#include <QString>
#include <QStringList>

#include <optional>

class Transfer;

namespace pane_words {
// 4 from 560 points, 3 from 430, else 2 ("name" and "size" always; then "modified", "mode").
int columnCount(double width);
// A click on a column's header: ascending, then descending, then the listing order; another
// column starts ascending.
std::optional<FileSort> sortAfterClick(const std::optional<FileSort> &current, FileSort::Column column);
// A refusal that only an administrator may pass, as a sentence; other problems unchanged.
QString problemText(const QString &problem);

// The symbol before a name, and whether it takes the accent colour.
QString iconSymbol(const FileItem &item);
bool iconAccent(const FileItem &item);
// "—" for a folder, else the byte count.
QString sizeText(const FileItem &item);
// An abbreviated date with a short time, empty when unknown.
QString dateText(const FileItem &item);

// The second line of a transfer's row and the note of the one that ended last.
QString transferDetail(const Transfer &transfer);
QString transferNote(const Transfer &transfer);
QString transferSymbol(const Transfer &transfer);
// "accent", "green", "secondary" or "orange".
QString transferTint(const Transfer &transfer);

// The prompt's buttons: Replace, Keep Both, Skip (their "All" forms for several conflicts).
QStringList conflictButtons(int conflicts);
QString conflictMessage();
// "Delete “name”?" or "Delete N items?".
QString deleteTitle(const QList<FileItem> &items);

QString hiddenFilesLabel(bool roomy);
QString transfersHelp(int running);
QString runningNote(int running, bool roomy);
} // namespace pane_words
