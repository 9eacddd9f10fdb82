#pragma once

// The chat whose transcript shows a command: what a chat's Run in Terminal button passes on with
// the command.

#include <QString>
#include <QUuid>

struct ChatCommands {
    QString chatID;
    QUuid serverID;
    bool operator==(const ChatCommands &) const = default;
};
