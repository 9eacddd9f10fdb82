#pragma once

#include "files/FileItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>
#include <variant>

// The rules behind the actions a reply offers on what it names: the in-app link that shows a
// server path in the Files window, the folder and file such a path points to, the command a shell
// code block offers to run, and what is typed into a terminal for a command.

// What typing a command into a terminal does: send these bytes, or put the command on the
// pasteboard with a notice for the person.
class TerminalInput {
public:
    struct Send {
        QByteArray bytes;
        bool operator==(const Send &) const = default;
    };
    struct Copied {
        QString notice;
        bool operator==(const Copied &) const = default;
    };

    TerminalInput(Send send) : m_value(std::move(send)) {}
    TerminalInput(Copied copied) : m_value(std::move(copied)) {}

    const Send *send() const { return std::get_if<Send>(&m_value); }
    const Copied *copied() const { return std::get_if<Copied>(&m_value); }

    bool operator==(const TerminalInput &) const = default;

private:
    std::variant<Send, Copied> m_value;
};

// "vantle-show-in-files://path?p=<path>".
extern const QString showInFilesScheme;

std::optional<QUrl> showInFilesURL(const QString &path);
std::optional<QString> showInFilesPath(const QUrl &url);

// The folder to show and the file to select in it (none for a folder).
struct PathLocation {
    QString folder;
    std::optional<QString> file;
    bool operator==(const PathLocation &) const = default;
};
PathLocation pathLocation(const QString &path, const QString &cwd, const std::optional<QString> &home);
// normalizedPath (files/FileItem.h): an absolute path without empty, "." and ".." components.


// The command after a "$ ", "# " or "% " prompt, or none.
std::optional<QString> promptedCommand(const QString &line);
// The commands of a console transcript, with the continuation lines of commands ending in "\".
QStringList consoleCommands(const QStringList &lines);
// The text a shell or console code block offers to run, or none.
std::optional<QString> runnableCommand(const QString &code, const std::optional<QString> &language);

// The text without control and format characters; tab and line feed stay.
QString strippingControlCharacters(const QString &text);
// The command as it is typed: line ends as line feeds, every other control (tab, ESC, DEL, the C1
// controls) and format character stripped, no trailing line feeds or spaces.
QString normalizedCommand(const QString &text);
// What typing the command into a terminal does. Nothing is run: no carriage return is added.
TerminalInput terminalCommandInput(const QString &command, bool bracketedPaste, bool busy, const std::optional<QString> &program);
