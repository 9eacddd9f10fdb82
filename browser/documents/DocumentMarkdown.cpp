/*
 * Goes through the text once, line by line, gathering lines in `pending` until a stand-alone
 * picture line outside a fence ends the run. The run and then the picture are appended, so the
 * parts keep the order of the text.
 */
#include "browser/documents/DocumentMarkdown.h"

#include <QRegularExpression>

namespace DocumentMarkdown {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimmedHorizontally(QStringView line)
{
    qsizetype from = 0, to = line.size();
    while (from < to && isHorizontalSpace(line[from]))
        ++from;
    while (to > from && isHorizontalSpace(line[to - 1]))
        --to;
    return line.mid(from, to - from);
}

} // namespace

QList<Part> parts(const QString &text)
{
    // Matches only when the picture is the whole line: `![Plan](a.png "Title")` gives the alt
    // "Plan" and the source "a.png", and the title is dropped. A source holding a space doesn't
    // match and stays Markdown.
    static const QRegularExpression pictureLine(
        QStringLiteral(R"(^\s*!\[(?<alt>[^\]]*)\]\((?<source>[^)\s]+)(?:\s+"[^"]*")?\)\s*$)"));
    QList<Part> out;
    QStringList pending;
    bool fenced = false;
    const auto flush = [&] {
        // A run of nothing but blank lines is no part.
        const bool blank = std::all_of(pending.cbegin(), pending.cend(), [](const QString &l) { return l.trimmed().isEmpty(); });
        if (!blank)
            out.append({Part::Kind::markdown, pending.join(QLatin1Char('\n')), {}, {}});
        pending.clear();
    };
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Opening and closing fences look alike here, so each one flips the flag; after a fence
        // that is never closed, the rest stays Markdown.
        if (trimmedHorizontally(line).startsWith(QLatin1String("```")))
            fenced = !fenced;
        if (!fenced) {
            const auto match = pictureLine.match(line);
            if (match.hasMatch()) {
                flush();
                out.append({Part::Kind::image, {}, match.captured(u"source"), match.captured(u"alt")});
                continue;
            }
        }
        pending << line;
    }
    flush();
    return out;
}

} // namespace DocumentMarkdown
