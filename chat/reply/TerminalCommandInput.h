#pragma once

// Turning a shell command from an agent's reply into what is typed into a terminal: the command
// cleaned of control characters, then either its bytes (inside a bracketed paste when the shell
// asked for one) or the notice saying why it was copied instead. Nothing here adds a Return: the
// person reads the command and runs it.

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// The command with CR LF and lone CR turned into LF and every other control character removed:
// C0 controls but LF (so no ESC can end a bracketed paste early or start a sequence of its own),
// DEL, and the C1 controls U+0080 to U+009F (U+009B alone starts a sequence on terminals that
// read 8-bit controls).
QString normalizedCommand(const QString &command);

// A command that is not typed, with the sentence saying so.
struct CommandNotice {
    QString text;
    bool operator==(const CommandNotice &) const = default;
};

// What to do with a command for a terminal: the bytes to type, or a notice. Busy (a program runs
// in the terminal): the notice naming the program. A command of several lines for a shell without
// bracketed paste: the notice that each line would run. Otherwise the normalized command's UTF-8
// bytes, wrapped in ESC [200~ and ESC [201~ when bracketed paste is on.
std::variant<QByteArray, CommandNotice> terminalCommandInput(const QString &command, bool bracketedPaste, bool busy,
                                                             const std::optional<QString> &program);
