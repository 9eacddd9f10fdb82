/*
 * Works out group lists, trimmed names and moved records from its arguments alone, keeping nothing
 * between calls. The connection and rename sheets read their typed text through trimmedName() too.
 */
#include "servers/screens/pages/GroupChoices.h"

#include "core/LocaleText.h"

#include <algorithm>

namespace GroupChoices {

QString newGroupTag()
{
    return QString(QChar(u'\0')) + QStringLiteral("new");
}

QStringList names(const QList<Server> &servers, const QString &current)
{
    QStringList out;
    // The duplicate check is exact, so "Work" and "work" are two entries; if the comparison calls
    // them equal, the stable sort keeps them in store order.
    for (const Server &server : servers)
        if (!server.group.isEmpty() && !out.contains(server.group))
            out << server.group;
    if (!current.isEmpty() && !out.contains(current))
        out << current;
    std::stable_sort(out.begin(), out.end(),
                     [](const QString &a, const QString &b) { return LocaleText::standardCompare(a, b) < 0; });
    return out;
}

QString trimmedName(const QString &typed)
{
    // The end never passes below the start, so a text of blanks alone gives an empty string. For a
    // space, "a" and a tab, start becomes 1 and end 2, which leaves "a".
    qsizetype start = 0;
    qsizetype end = typed.size();
    const auto trimmable = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && trimmable(typed.at(start)))
        ++start;
    while (end > start && trimmable(typed.at(end - 1)))
        --end;
    return typed.mid(start, end - start);
}

std::optional<Server> moved(const Server &stored, const QString &group)
{
    if (stored.group == group)
        return std::nullopt;
    Server changed = stored;
    changed.group = group;
    return changed;
}

} // namespace GroupChoices
