#pragma once

// What the transcript needs of the terminals beside a chat to run a code block's command: the
// state of the terminal a command would go to on a server, and typing bytes into it. The chat's
// pane of openings supplies it.

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

class TranscriptTerminals {
public:
    struct State {
        bool bracketedPaste = false;
        // A program runs in the terminal; its name when known.
        bool busy = false;
        std::optional<QString> program;
    };

    virtual ~TranscriptTerminals() = default;
    // The terminal beside `chatID` on the server, opened when there is none yet.
    virtual State prepare(const QString &chatID, const QUuid &serverID) = 0;
    virtual void type(const QString &chatID, const QUuid &serverID, const QByteArray &bytes) = 0;
};
