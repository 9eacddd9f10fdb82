/*
 * Cleans a command and decides between typing it and copying it with a notice. A busy terminal is
 * ruled out first, then several lines without bracketed paste; what remains becomes UTF-8 bytes.
 */
#include "chat/reply/TerminalCommandInput.h"

#include <QCoreApplication>

namespace {
bool isControl(char16_t c)
{
    return (c < 0x20 && c != u'\n') || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}
} // namespace

QString normalizedCommand(const QString &command)
{
    QString out;
    out.reserve(command.size());
    for (qsizetype i = 0; i < command.size(); ++i) {
        const char16_t c = command.at(i).unicode();
        if (c == u'\r') {
            out.append(u'\n');
            // The line feed of a CR LF pair is skipped, so "a\r\nb" becomes "a\nb" without an
            // empty line between.
            if (i + 1 < command.size() && command.at(i + 1) == u'\n')
                ++i;
            continue;
        }
        if (!isControl(c))
            out.append(QChar(c));
    }
    return out;
}

std::variant<QByteArray, CommandNotice> terminalCommandInput(const QString &command, bool bracketedPaste, bool busy,
                                                             const std::optional<QString> &program)
{
    const QString copied = QCoreApplication::translate(
        "TerminalCommandInput", " running in this terminal, so the command was copied instead. Paste it when you're ready.");
    if (busy) {
        const QString who = program && !program->isEmpty()
                                ? *program + QCoreApplication::translate("TerminalCommandInput", " is")
                                : QCoreApplication::translate("TerminalCommandInput", "A program is");
        return CommandNotice{who + copied};
    }
    // Normalizing comes before both steps below: a lone CR then counts as a line break, and no ESC
    // from the command can end the paste early. A trailing line feed also counts, so "ls\n" needs
    // bracketed paste.
    const QString text = normalizedCommand(command);
    if (text.contains(u'\n') && !bracketedPaste)
        return CommandNotice{QCoreApplication::translate(
            "TerminalCommandInput",
            "This shell would run each line as it's pasted, so the command was copied instead. Paste it when you're ready.")};
    QByteArray bytes = text.toUtf8();
    if (bracketedPaste)
        bytes = QByteArray("\x1b[200~") + bytes + QByteArray("\x1b[201~");
    return bytes;
}
