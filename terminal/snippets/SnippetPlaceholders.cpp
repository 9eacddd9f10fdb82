/*
 * Finds the {{name}} marks in a command, replaces them with values, and judges whether a name or
 * the text before a mark points to a secret. names() scans by hand and yields trimmed names;
 * occurrence() then builds a pattern that finds each name again with whatever blanks were written
 * around it. The two agree only while isBlank() and the pattern's blank class cover the same
 * characters. The functions keep no state between calls.
 */
#include "terminal/snippets/SnippetPlaceholders.h"

#include <QRegularExpression>

namespace snippet_placeholders {

const QString openMark = QStringLiteral("{{");
const QString closeMark = QStringLiteral("}}");

QString trimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && SnippetPlaceholders::isBlank(text.at(from)))
        ++from;
    while (to > from && SnippetPlaceholders::isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// "{{", blanks, the name, blanks, "}}".
QRegularExpression occurrence(const QString &name)
{
    // The same set as isBlank(): tab and the space separators. If one changes without the other,
    // names() could list a placeholder that fill() does not find.
    static const QString blanks = QStringLiteral("[\\t\\p{Zs}]*");
    // The name is escaped because it is free text: unescaped, the dot in "a.b" would also match
    // "{{axb}}".
    return QRegularExpression(QRegularExpression::escape(openMark) + blanks + QRegularExpression::escape(name) + blanks
                              + QRegularExpression::escape(closeMark));
}

// Where a password or token goes, as the command reads just before the placeholder (lower case).
const QStringList secretSlots{QStringLiteral("password="),   QStringLiteral("passwd="),         QStringLiteral("token="),
                              QStringLiteral("secret="),     QStringLiteral("api_key="),        QStringLiteral("apikey="),
                              QStringLiteral("--password "), QStringLiteral("--password="),     QStringLiteral("--token "),
                              QStringLiteral("--token="),    QStringLiteral("password:"),       QStringLiteral("token:"),
                              QStringLiteral("bearer "),     QStringLiteral("authorization: "), QStringLiteral("passphrase=")};
// Words of a placeholder's name that say it holds a secret.
const QStringList secretWords{QStringLiteral("password"), QStringLiteral("passwd"),  QStringLiteral("passphrase"),
                              QStringLiteral("secret"),   QStringLiteral("token"),   QStringLiteral("apikey"),
                              QStringLiteral("api_key"),  QStringLiteral("api-key"), QStringLiteral("credential")};
// These are short enough to occur inside harmless words, so they are compared with whole parts of
// a name: "ssh_key" splits into "ssh" and "key" and counts, while "keyboard" does not.
const QStringList secretNames{QStringLiteral("pw"),  QStringLiteral("pwd"), QStringLiteral("pass"),
                              QStringLiteral("otp"), QStringLiteral("pin"), QStringLiteral("key")};

// Two tests: the long words count anywhere in the name, so "dbPassword" matches, and the short
// ones only as a whole part between characters other than a-z and 0-9.
bool nameSaysSecret(const QString &name)
{
    const QString lower = name.toLower();
    for (const auto &word : secretWords)
        if (lower.contains(word))
            return true;
    static const QRegularExpression wordSplit(QStringLiteral("[^a-z0-9]+"));
    for (const auto &part : lower.split(wordSplit, Qt::SkipEmptyParts))
        if (secretNames.contains(part))
            return true;
    return false;
}

// `before` is the command up to the placeholder. It is taken by value because the quotes are
// chopped off it: for mysql -p"{{x}}" it ends in -p" and is tested as ending in -p.
bool slotTakesSecret(QString before)
{
    // Quotes around the value do not change what it is.
    while (!before.isEmpty() && (before.back() == u'"' || before.back() == u'\''))
        before.chop(1);
    // A glued "-p" (mysql -pSECRET) at the start or after white space.
    if (before.endsWith(QLatin1String("-p")) && (before.size() == 2 || before.at(before.size() - 3).isSpace()))
        return true;
    // Only the end of the text counts, so a "password=" that already has its value further left
    // does not mark this placeholder.
    const QString lower = before.toLower();
    for (const auto &slot : secretSlots)
        if (lower.endsWith(slot))
            return true;
    return false;
}

} // namespace snippet_placeholders

using namespace snippet_placeholders;

bool SnippetPlaceholders::isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// For "cp {{a}} {{ b }} {{a}}" the result is a, b. In "{{{x}}" the text between the marks is "{x",
// which holds a brace and is passed over.
QStringList SnippetPlaceholders::names(const QString &text)
{
    QStringList out;
    qsizetype at = 0;
    while (true) {
        const qsizetype start = text.indexOf(openMark, at);
        if (start < 0)
            break;
        // The search starts behind the opening mark. Without a closing mark from here on, no later
        // placeholder can be complete either, so the scan ends.
        const qsizetype end = text.indexOf(closeMark, start + openMark.size());
        if (end < 0)
            break;
        const QString name = trimBlanks(text.mid(start + openMark.size(), end - start - openMark.size()));
        if (!name.isEmpty() && !name.contains(u'{') && !out.contains(name))
            out << name;
        at = end + closeMark.size();
    }
    return out;
}

QString SnippetPlaceholders::fill(const QString &text, const QMap<QString, QString> &values)
{
    QString out = text;
    // The names come from the original text, so a value that brings in a name the command did not
    // have is left as it is.
    for (const auto &name : names(text)) {
        const QString value = values.value(name);
        // Built piece by piece: a value is put in as written (QString::replace would read "\1"
        // in it as a back reference).
        QString next;
        // `last` is the end of the previous match in `out`. For "cp {{a}} /x" with a = "f", the
        // match spans 3 to 8, so `next` takes "cp ", then "f", and after the loop " /x".
        qsizetype last = 0;
        auto matches = occurrence(name).globalMatch(out);
        while (matches.hasNext()) {
            const auto match = matches.next();
            next += QStringView(out).mid(last, match.capturedStart() - last);
            next += value;
            last = match.capturedEnd();
        }
        next += QStringView(out).mid(last);
        // `out` is replaced only after the loop, because the offsets of the matches refer to the
        // old text.
        out = next;
    }
    return out;
}

// One telling position is enough: a name used twice, once plainly and once after "Bearer ", is
// treated as a secret, since both places share one value.
bool SnippetPlaceholders::holdsSecret(const QString &text, const QString &name)
{
    if (nameSaysSecret(name))
        return true;
    auto matches = occurrence(name).globalMatch(text);
    while (matches.hasNext())
        if (slotTakesSecret(text.left(matches.next().capturedStart())))
            return true;
    return false;
}
