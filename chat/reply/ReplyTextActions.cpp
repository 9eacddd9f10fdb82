/*
 * Prepares what a reader can do with the paths and commands in a reply. A path is packed into a
 * link by showInFilesURL(), read back by showInFilesPath() and split by pathLocation() into a
 * folder and the file to point out there. A code block goes through runnableCommand(), which
 * removes prompts and console output; terminalCommandInput() then cleans a command and decides
 * whether it is sent to the terminal or copied. The functions work from their arguments and
 * constant tables alone, without touching files or a terminal.
 */
#include "chat/reply/ReplyTextActions.h"

#include "chat/reply/ReplyPaths.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

const QString showInFilesScheme = QStringLiteral("vantle-show-in-files");

namespace {

// An empty line counts as blank too, since all_of holds for an empty range.
bool isBlankLine(const QString &line)
{
    return std::all_of(line.cbegin(), line.cend(), isBlankChar);
}

const QSet<QString> &shellLanguages()
{
    static const QSet<QString> set = {QStringLiteral("bash"),  QStringLiteral("sh"),   QStringLiteral("zsh"),
                                      QStringLiteral("shell"), QStringLiteral("fish"), QStringLiteral("ksh")};
    return set;
}

const QSet<QString> &consoleLanguages()
{
    static const QSet<QString> set = {QStringLiteral("console"), QStringLiteral("shell-session"), QStringLiteral("shellsession")};
    return set;
}

} // namespace

std::optional<QUrl> showInFilesURL(const QString &path)
{
    QUrl url;
    url.setScheme(showInFilesScheme);
    url.setHost(QStringLiteral("path"));
    // The path as one query value: everything but unreserved characters, "/", ":" and "@" is
    // percent-encoded, so "+", "&", "=" and "#" in a path survive as themselves.
    const QByteArray value = QUrl::toPercentEncoding(trimmedBlanks(path), QByteArrayLiteral("/:@"));
    // The value is already encoded at this point: "src/a+b.ts" gives the query "p=src/a%2Bb.ts".
    url.setQuery(QStringLiteral("p=") + QString::fromLatin1(value), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> showInFilesPath(const QUrl &url)
{
    if (url.scheme() != showInFilesScheme || !url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    // Asked for still encoded, so that decoding happens just once, below. A file really named
    // "a%20b" travels as "a%2520b" and comes back under its own name, not as "a b".
    const auto items = query.queryItems(QUrl::FullyEncoded);
    for (const auto &item : items) {
        if (item.first == QStringLiteral("p")) {
            // Tells a query of just "p", which gives none, from "p=", which gives an empty path.
            if (item.second.isEmpty() && !url.query(QUrl::FullyEncoded).contains(QStringLiteral("p=")))
                return std::nullopt;
            return QUrl::fromPercentEncoding(item.second.toUtf8());
        }
    }
    return std::nullopt;
}


// Goes by spelling alone and asks no file system: "/src/" is a folder to open, while "/src" is an
// item to point out in "/".
PathLocation pathLocation(const QString &input, const QString &cwd, const std::optional<QString> &home)
{
    static const QRegularExpression lineAndColumn(QStringLiteral(R"(:\d+(:\d+)?$)"));
    QString text = trimmedBlanks(input);
    // "/src/a.ts:12:5" becomes "/src/a.ts". This has to come before the folder test, which looks
    // at the last character.
    text.remove(lineAndColumn);
    const bool folder = text.endsWith(QLatin1Char('/')) || text == QStringLiteral("~");
    QString path;
    // Only "~" itself and "~/…" mean the home folder; a text such as "~name" is taken as relative
    // to the working directory. With no home known, the "~" stays in the path.
    if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/")))
        path = normalizedPath(home.value_or(QStringLiteral("~")) + text.mid(1));
    else if (text.startsWith(QLatin1Char('/')))
        path = normalizedPath(text);
    else
        path = normalizedPath((cwd.isEmpty() ? QStringLiteral("/") : cwd) + QLatin1Char('/') + text);
    if (folder)
        return PathLocation{path, std::nullopt};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at 0 means the item lies directly in the root, where left(0) would give an empty
    // parent.
    const QString parent = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    return PathLocation{parent, path};
}

// The space belongs to the prompt, so "$HOME/run" and "#!/bin/sh" don't count as prompted, while "
// $ ls" gives "ls". Each prompt is two units long, hence the mid(2).
std::optional<QString> promptedCommand(const QString &line)
{
    qsizetype start = 0;
    while (start < line.size() && (line.at(start) == u' ' || line.at(start) == u'\t'))
        ++start;
    const QStringView rest = QStringView(line).mid(start);
    for (const QStringView prompt : {u"$ ", u"# ", u"% "}) {
        if (rest.startsWith(prompt))
            return rest.mid(2).toString();
    }
    return std::nullopt;
}

// Picks the typed commands out of a console transcript. Lines without a prompt are output and
// dropped, unless the kept line before them ended in a backslash: "$ make \", "  all", "done"
// gives "make \" and "  all".
QStringList consoleCommands(const QStringList &lines)
{
    QStringList out;
    bool continued = false;
    for (const QString &line : lines) {
        if (continued) {
            out.append(line);
        } else if (const auto command = promptedCommand(line)) {
            out.append(*command);
        } else {
            continue;
        }
        // Set from kept lines only, continuation lines among them, so a command can run over
        // several lines.
        continued = line.endsWith(QLatin1Char('\\'));
    }
    return out;
}

std::optional<QString> runnableCommand(const QString &code, const std::optional<QString> &language)
{
    if (!language)
        return std::nullopt;
    const QString tag = trimmedBlanks(language->toLower());
    QString text = code;
    // A carriage return left at the end of a line would hide the backslash that consoleCommands()
    // looks for there.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString result;
    if (consoleLanguages().contains(tag)) {
        result = consoleCommands(lines).join(QLatin1Char('\n'));
    } else if (shellLanguages().contains(tag)) {
        bool anyLine = false, allPrompted = true;
        for (const QString &line : lines) {
            if (isBlankLine(line))
                continue;
            anyLine = true;
            // Prompts are removed only when each line with text has one. In "# build" followed by
            // "make" the second has none, so the block stays as written and the comment keeps its
            // "#".
            allPrompted = allPrompted && promptedCommand(line).has_value();
        }
        if (anyLine && allPrompted) {
            QStringList commands;
            for (const QString &line : lines) {
                if (line.isEmpty())
                    continue;
                // A line of blanks has no prompt, so promptedCommand() would give nothing to
                // dereference. The other lines are known to have one from the check above.
                if (isBlankLine(line))
                    commands.append(line);
                else
                    commands.append(*promptedCommand(line));
            }
            result = commands.join(QLatin1Char('\n'));
        } else {
            result = lines.join(QLatin1Char('\n'));
        }
    } else {
        return std::nullopt;
    }
    // May leave nothing, as for a console block that holds only output; such a block has no
    // runnable command.
    result = result.trimmed();
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

// Drops characters of the Unicode categories control and format, such as escape or the zero-width
// space, and keeps tabs and line feeds.
QString strippingControlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\t' || c == u'\n') {
            out.append(c);
            continue;
        }
        char32_t code = c.unicode();
        qsizetype units = 1;
        // A surrogate pair is judged as one code point. Taken singly, its halves have the category
        // surrogate, and a format character beyond U+FFFF would slip through.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            units = 2;
        }
        const auto category = QChar::category(code);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            out.append(text.mid(i, units));
        // Steps over the pair's second half; the loop itself adds the other one.
        i += units - 1;
    }
    return out;
}

QString normalizedCommand(const QString &text)
{
    QString out = text;
    // The pair goes first, or "\r\n" would become two line feeds. Both replacements must precede
    // the stripping, which would delete a lone carriage return and glue two lines together.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Tab is a control too: typed into a shell it completes instead of being text.
    out = strippingControlCharacters(out);
    out.remove(QLatin1Char('\t'));
    // Otherwise "ls\n" would count as several lines in terminalCommandInput() and be copied
    // instead of sent.
    while (out.endsWith(QLatin1Char('\n')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

TerminalInput terminalCommandInput(const QString &text, bool bracketedPaste, bool busy, const std::optional<QString> &program)
{
    const QString command = normalizedCommand(text);
    // Tested before anything else, because input sent now would reach the running program and not
    // the shell. Copied carries only the message to show; the copying is left to the caller.
    if (busy) {
        const QString who = program ? *program + QStringLiteral(" is") : QStringLiteral("A program is");
        return TerminalInput::Copied{
            who + QStringLiteral(" running in this terminal, so the command was copied instead. Paste it when you're ready.")};
    }
    const bool lines = command.contains(QLatin1Char('\n'));
    if (lines && !bracketedPaste)
        return TerminalInput::Copied{QStringLiteral(
            "This shell would run each line as it's pasted, so the command was copied instead. Paste it when you're ready.")};
    if (!bracketedPaste)
        return TerminalInput::Send{command.toUtf8()};
    // The two escape sequences mark the start and end of a bracketed paste, so the shell takes
    // line feeds between them as text. normalizedCommand() has removed escape characters, so the
    // command can't contain the end mark itself.
    return TerminalInput::Send{QByteArrayLiteral("\x1b[200~") + command.toUtf8() + QByteArrayLiteral("\x1b[201~")};
}
