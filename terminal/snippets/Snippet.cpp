/*
 * Converts a command snippet to and from its JSON object and turns its command into the bytes a
 * terminal receives. The placeholder work is passed on to SnippetPlaceholders, so the views and
 * the typing path agree on what counts as a placeholder. typed() fills in the values first, and
 * only then looks at line breaks, because a value can bring in line breaks of its own.
 * looksSecret() is a guess made from text patterns and does not depend on any snippet's state.
 */
#include "terminal/snippets/Snippet.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "terminal/snippets/SnippetPlaceholders.h"

#include <QRegularExpression>

namespace snippet_record {

const QByteArray pasteStart = QByteArrayLiteral("\x1b[200~");
const QByteArray pasteEnd = QByteArrayLiteral("\x1b[201~");

} // namespace snippet_record

Snippet Snippet::blank()
{
    Snippet s;
    s.id = QUuid::createUuid();
    s.updatedAt = Clock::current().now();
    return s;
}

Snippet Snippet::fromJson(const QJsonValue &value)
{
    // The id is not read here, so it stays null until the caller sets it, as readEntries in
    // SnippetLibrary.cpp does.
    const QJsonObject o = json::object(value, "snippet");
    Snippet s;
    s.name = json::required<QString>(o, "name");
    s.command = json::required<QString>(o, "command");
    s.note = json::required<QString>(o, "note");
    s.run = json::required<bool>(o, "run");
    s.servers = json::requiredList<QUuid>(o, "servers");
    s.tags = json::required<QStringList>(o, "tags");
    s.sort = json::required<qint64>(o, "sort");
    s.updatedAt = json::required<Date>(o, "updatedAt");
    return s;
}

QJsonObject Snippet::toJson() const
{
    QJsonObject o;
    json::put(o, "name", name);
    json::put(o, "command", command);
    json::put(o, "note", note);
    json::put(o, "run", run);
    json::putList(o, "servers", servers);
    json::put(o, "tags", tags);
    json::put(o, "sort", sort);
    json::put(o, "updatedAt", updatedAt);
    return o;
}

QStringList Snippet::placeholders(const QString &text)
{
    return SnippetPlaceholders::names(text);
}

QString Snippet::fill(const SnippetValues &values) const
{
    return SnippetPlaceholders::fill(command, values);
}

// With run set, the command "cd /tmp\nls\n" becomes "cd /tmp\rls\r" without bracketed paste. With
// it, the start marker, "cd /tmp\nls", the end marker and "\r" are sent.
QByteArray Snippet::typed(const SnippetValues &values, bool bracketedPaste) const
{
    using namespace snippet_record;
    QString text = fill(values);
    // Trailing breaks go first, so that a command ending in a line break does not run when `run`
    // is off, and does not send Return twice when it is on.
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    QByteArray out;
    if (bracketedPaste && text.contains(u'\n')) {
        QByteArray body = text.toUtf8();
        // The paste's end marker inside the text would end the paste early and run the lines
        // after it: it is never typed.
        body.replace(pasteEnd, QByteArray());
        out = pasteStart + body + pasteEnd;
    } else {
        out = text.toUtf8();
        out.replace('\n', '\r');
    }
    // Return goes after the end marker, since inside the paste it would be taken as pasted text
    // and not as a key press.
    if (run)
        out.append('\r');
    return out;
}

bool Snippet::looksSecret(const QString &text)
{
    static const QStringList markers{QStringLiteral("password="),   QStringLiteral("passwd="),  QStringLiteral("token="),
                                     QStringLiteral("secret="),     QStringLiteral("api_key="), QStringLiteral("apikey="),
                                     QStringLiteral("--password "), QStringLiteral("--token ")};
    const QString lower = text.toLower();
    for (const auto &marker : markers)
        if (lower.contains(marker))
            return true;
    // These shapes are matched against the text as written, not the lower-cased copy, because the
    // case of their letters is part of the pattern. In the last one the character after -p may be
    // neither white space nor "{", so "-p 22" and "-p{{password}}" do not match while "-phunter"
    // does.
    static const QList<QRegularExpression> shapes{
        // Provider secret keys.
        QRegularExpression(QStringLiteral("sk-[A-Za-z0-9_-]{8,}")),
        // Code-hosting access tokens.
        QRegularExpression(QStringLiteral("(?:ghp|gho|ghu|ghs|ghr|github_pat|glpat)[_-][A-Za-z0-9]{8,}")),
        // Cloud access key ids.
        QRegularExpression(QStringLiteral("(?:AKIA|ASIA)[A-Z0-9]{12,}")),
        // A password glued to -p.
        QRegularExpression(QStringLiteral("(^|\\s)-p[^\\s{]\\S*")),
    };
    for (const auto &shape : shapes)
        if (shape.match(text).hasMatch())
            return true;
    return false;
}

size_t qHash(const Snippet &s, size_t seed) noexcept
{
    // The servers are not mixed in. Equal snippets still hash alike, and those that differ only in
    // their servers share a hash and are told apart by operator==.
    return qHashMulti(seed, s.id, s.name, s.command, s.note, s.run, s.tags, s.sort, s.updatedAt);
}
