/*
 * Derives the labels around a diff from its path, folded lines and row count. Both path functions
 * drop trailing slashes first, so "/a/b/" splits into "b" and "/a".
 */
#include "chat/reply/DiffPresentation.h"

#include "chat/transcript/ClipBudgets.h"

namespace DiffPresentation {

QString fileName(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString folder(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    // Cutting at index 0 would leave nothing, so "/etc" keeps its root here.
    if (slash == 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

QString foldLabel(const QList<LineDiff::Line> &lines)
{
    const qsizetype n = lines.size();
    // Folds between changes hold only context lines, so the first line's kind is enough to tell a
    // new file's tail.
    if (n > 0 && lines.first().kind == LineDiff::Kind::added)
        return QStringLiteral("%1 more lines").arg(n);
    return QStringLiteral("%1 unchanged line%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

std::optional<qint64> showAllLines(const LineDiff::Result &result, const QString &newText)
{
    // A fold counts as one row, however many lines it holds.
    if (result.rows.size() <= maxRows)
        return std::nullopt;
    return ClipBudgets::diff.clip(newText).totalLines;
}

} // namespace DiffPresentation
