#pragma once

// The rules of the Edit Connection sheet: reading its fields against the saved record, whether
// they change how the server is reached (which asks for its identity again), whether they may be
// saved, and the texts that follow from that.

#include "servers/Server.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace EditConnectionRules {

struct Fields {
    QString host;
    QString port;
    QString user;
    std::optional<QUuid> viaID;
};

// The fields as the sheet opens for a saved record.
Fields from(const Server &saved);

// The port text as typed, read as a 16-bit decimal number (0 included); none otherwise.
std::optional<quint16> portNumber(const QString &port);

// A new host (letter case and surrounding spaces aside), a port that is no number or another
// number, or another relay.
bool connectionChanged(const Fields &fields, const Server &saved);

// A host and a user (spaces and tabs aside) and a port number.
bool canSave(const Fields &fields);

// "It Matches" while an identity waits for confirmation, "Continue" for a changed connection, else
// "Save".
QString confirmTitle(const Fields &fields, const Server &saved, bool identityShown);

// The footer under the fields.
QString footer(const Fields &fields, const Server &saved);

// "user@host:port" as shown above a fetched identity (the port always, as typed).
QString identityAddress(const Fields &fields);

// The record to save: the stored one (or the sheet's copy when it is gone) with the fields, and
// the fetched host key and fingerprint when there are.
Server saved(const Server &base, const Fields &fields, const std::optional<QString> &hostKey,
             const std::optional<QString> &fingerprint);

} // namespace EditConnectionRules
