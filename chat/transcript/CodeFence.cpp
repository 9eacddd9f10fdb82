/*
 * Splits a fence's info string into words, strips quotation marks from attribute values and sorts
 * the words into language and attributes. The server named there is compared with the saved ones
 * by normalized name, and that result decides whether the block shows an "On ..." caption. The
 * remaining functions serve QR blocks: they accept or reject a link, word the length message and
 * build a file name.
 */
#include "chat/transcript/CodeFence.h"

#include "chat/transcript/Characters.h"
#include "chat/transcript/LinkOpening.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

constexpr char16_t leftQuote = u'\u201C';
constexpr char16_t rightQuote = u'\u201D';

bool opensQuote(QChar c)
{
    return c == u'"' || c == u'\'' || c == leftQuote;
}

QChar closingOf(QChar c)
{
    return c == leftQuote ? QChar(rightQuote) : c;
}

// Words split at white space outside quotations; quotation marks stay part of the word.
QStringList words(const QString &info)
{
    QStringList out;
    QString word;
    std::optional<QChar> closing;
    for (const QChar c : info) {
        if (closing) {
            word.append(c);
            if (c == *closing)
                closing.reset();
            continue;
        }
        if (c.isSpace()) {
            if (!word.isEmpty())
                out.append(word);
            word.clear();
        } else {
            // A quotation may open in the middle of a word, so label="My Box" stays one word.
            // Without its closing mark it runs to the end of the info string.
            word.append(c);
            if (opensQuote(c))
                closing = closingOf(c);
        }
    }
    if (!word.isEmpty())
        out.append(word);
    return out;
}

// Removes one matching pair of marks; failing that, it drops all leading opening marks, so "abc
// without a closing mark still gives abc.
QString unquoted(const QString &value)
{
    if (value.size() >= 2 && opensQuote(value.front()) && value.back() == closingOf(value.front()))
        return value.mid(1, value.size() - 2);
    qsizetype start = 0;
    while (start < value.size() && opensQuote(value.at(start)))
        ++start;
    return value.mid(start);
}

QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

CodeFence CodeFence::parse(const std::optional<QString> &info)
{
    CodeFence fence;
    for (const QString &word : words(info.value_or(QString()))) {
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString key = (equals < 0 ? word : word.left(equals)).toLower();
        std::optional<QString> value;
        // Trimming after unquoting also removes blanks just inside the marks: label=" a " gives a.
        if (equals >= 0)
            value = trimmedSpacesAndTabs(unquoted(word.mid(equals + 1)));

        if (key == QStringLiteral("norun")) {
            fence.norun = true;
            if (value && !value->isEmpty())
                fence.caption = value;
        } else if (key == QStringLiteral("server") && value) {
            if (!value->isEmpty())
                fence.server = value;
        } else if (key == QStringLiteral("label") && value) {
            if (!value->isEmpty())
                fence.label = value;
        } else if (!fence.language) {
            // The first word not taken as an attribute becomes the language, with its case kept;
            // later ones are dropped. A bare server or label without an equals sign also lands
            // here.
            fence.language = word;
        }
    }
    return fence;
}

QString CodeFence::normalizedName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    const QString lower = name.toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        // A letter outside the basic plane takes two code units, so the pair is tested as one code
        // point and kept or skipped whole. "My-Box 2" becomes "mybox2".
        if (c.isHighSurrogate() && i + 1 < lower.size()) {
            const char32_t code = QChar::surrogateToUcs4(c, lower.at(i + 1));
            if (QChar::isLetterOrNumber(code))
                out.append(lower.mid(i, 2));
            ++i;
        } else if (c.isLetterOrNumber()) {
            out.append(c);
        }
    }
    return out;
}

std::optional<Server> CodeFence::matchingServer(const QList<Server> &servers) const
{
    if (!server)
        return std::nullopt;
    const QString wanted = normalizedName(*server);
    for (const Server &saved : servers) {
        const QString name = normalizedName(saved.name);
        // A name of punctuation alone normalizes to nothing; without the empty test it would match
        // any fence server that does the same.
        if (!name.isEmpty() && name == wanted)
            return saved;
    }
    return std::nullopt;
}

std::optional<QString> CodeFence::shownCaption(const QList<Server> &servers) const
{
    // norun outranks server: its caption or the default text is shown even when the server is a
    // saved one.
    if (norun)
        return caption ? *caption : QStringLiteral("Run this on another machine");
    if (!server)
        return std::nullopt;
    if (!matchingServer(servers))
        return QStringLiteral("On ") + *server;
    return std::nullopt;
}

std::optional<QUrl> qrLinkURL(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Only the ends were trimmed, so white space found here means more than one word.
    for (const QChar c : trimmed) {
        if (c.isSpace())
            return std::nullopt;
    }
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (!scheme.match(trimmed).hasMatch())
        return std::nullopt;
    if (trimmed.toLower().startsWith(QStringLiteral("javascript:")))
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || isAppScheme(url.scheme()))
        return std::nullopt;
    return url;
}

QString qrTooLongMessage(const QString &text)
{
    const QLocale locale;
    return QStringLiteral("Too long for a QR code: ") + locale.toString(qlonglong(characterCount(text)))
        + QStringLiteral(" characters, ") + locale.toString(qrMaxCharacters) + QStringLiteral(" at most.");
}

QString qrImageFileName(const std::optional<QString> &label)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|]"));
    QString name = label.value_or(QString());
    name.replace(unsafe, QStringLiteral(" "));
    name = trimmedSpacesAndTabs(name);
    if (name.isEmpty())
        name = QStringLiteral("QR Code");
    return name + QStringLiteral(".png");
}
