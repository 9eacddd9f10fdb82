#pragma once

#include "chat/reply/LineDiff.h"

#include <QString>

#include <optional>

// What the diff view of a file change shows beside its rows: the file's name and folder, the
// label of a folded row, the most rows it lays out and the line count its show-all button names.
namespace DiffPresentation {

// The rows laid out at most; a longer diff offers the whole new text instead.
inline constexpr int maxRows = 400;

// The last component of the path, and the path without it ("" for a bare name).
QString fileName(const QString &path);
QString folder(const QString &path);

// "12 more lines" for the folded tail of a new file (a fold whose first line is added);
// otherwise "7 unchanged lines" or "1 unchanged line".
QString foldLabel(const QList<LineDiff::Line> &lines);

// The count shown when the rows were cut (more than `maxRows`): the whole new text's line count
// as the diff budget reports it; none when nothing was cut.
std::optional<qint64> showAllLines(const LineDiff::Result &result, const QString &newText);

} // namespace DiffPresentation
