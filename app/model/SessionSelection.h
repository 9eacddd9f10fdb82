/*
 * Pairs a server's id with a chat's or terminal's id, so that a selection can be compared, hashed
 * and carried as JSON. The two types have the same shape but stay distinct, so a terminal can't be
 * passed where a chat is expected.
 */
#pragma once

// A chat and a terminal of a server, as the main window, the Chat window and the Terminal window
// name them.

#include "core/Json.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QUuid>

struct SessionSelection {
    QUuid serverID;
    QString sessionID;

    // Reads the same two keys toJson writes; renaming one means changing both methods.
    static SessionSelection fromJson(const QJsonValue &value)
    {
        const QJsonObject o = json::read<QJsonObject>(value, "chat selection");
        return {json::required<QUuid>(o, "serverID"), json::required<QString>(o, "sessionID")};
    }
    QJsonObject toJson() const
    {
        return {{QStringLiteral("serverID"), uuidText(serverID)}, {QStringLiteral("sessionID"), sessionID}};
    }
    bool operator==(const SessionSelection &) const = default;
};

// Hashes the same fields the defaulted equality compares, so equal selections land on one entry in
// a QHash or QSet.
inline size_t qHash(const SessionSelection &s, size_t seed = 0) noexcept
{
    return qHashMulti(seed, s.serverID, s.sessionID);
}

struct TerminalSelection {
    QUuid serverID;
    QString terminalID;

    static TerminalSelection fromJson(const QJsonValue &value)
    {
        const QJsonObject o = json::read<QJsonObject>(value, "terminal selection");
        return {json::required<QUuid>(o, "serverID"), json::required<QString>(o, "terminalID")};
    }
    QJsonObject toJson() const
    {
        return {{QStringLiteral("serverID"), uuidText(serverID)}, {QStringLiteral("terminalID"), terminalID}};
    }
    bool operator==(const TerminalSelection &) const = default;
};

inline size_t qHash(const TerminalSelection &s, size_t seed = 0) noexcept
{
    return qHashMulti(seed, s.serverID, s.terminalID);
}
