#pragma once

#include "chat/transcript/ClippedText.h"
#include "servers/Server.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What a code block of a reply shows, worked out each time it is laid out: the clipped code, the
// fence's language and caption, the command it offers to run in a terminal and on which server,
// whether its lines wrap; and the geometry rules of its header (icons only, sticky offset).
struct CodeBlockLayout {
    ClippedText clip;
    std::optional<QString> language;
    std::optional<QString> caption;
    // The text to type into a terminal (shell and console blocks without a caption).
    std::optional<QString> command;
    // The saved server the fence names, when it is not the chat's own.
    std::optional<Server> target;
    // text, txt, plaintext, markdown and md blocks wrap their lines; others keep them whole.
    bool plainText = false;

    // `chatServerID` is the chat's server when the block stands in a chat (none outside one).
    static CodeBlockLayout prepare(const QString &code, ClippedText::Keep keep, qint64 maxLines, qint64 maxBytes,
                                   const std::optional<QString> &info, const QList<Server> &servers,
                                   const std::optional<QUuid> &chatServerID);

    // The width the header's buttons need with their titles: the caption, the show-all button
    // or not, the run button (with the target server's name) or not.
    double headerWidthNeeded(bool runButton) const;
    // How far the header is pushed down while the block's top has scrolled above the view's top:
    // it stays in sight until only 72 points of the block remain.
    static double headerOffset(double blockHeight, double top);

    bool operator==(const CodeBlockLayout &) const = default;
};

// Running a block's command in a terminal beside the chat: the command as the block offers it,
// and the server it runs on when that is not the chat's own. Such a command is shown whole and
// confirmed before anything is typed.
struct RunInTerminal {
    QString command;
    std::optional<Server> on;
    // The command already went into a terminal beside the chat that still lives (never with `on`).
    bool shown = false;

    bool needsConfirmation() const { return on.has_value(); }
    // "Run in Terminal", "Show Terminal", or "Run in Terminal on <server>".
    QString buttonTitle() const;
    QString help() const;
    QString confirmationTitle() const;
    QString confirmationMessage() const;

    bool operator==(const RunInTerminal &) const = default;
};
