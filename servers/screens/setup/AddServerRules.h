#pragma once

// The rules of the add-server wizard that need no server: reading the typed fields, the host key
// file to compare with, and the wording of an authorized-keys change.

#include <QString>
#include <QStringList>

#include <optional>

struct AuthorizedKeyChange;

namespace AddServerRules {
// The text with spaces (every Unicode space character) and tabs taken off both ends; line breaks
// stay.
QString trimSpaces(const QString &text);
// The text read as a decimal unsigned 16-bit number: digits only, after at most one leading "+"
// or "-" ("-0" is 0); none for anything else, also for surrounding spaces or more than 65535.
std::optional<quint16> parsePort(const QString &text);
// The port a connection uses: the typed number when it is a port (1 to 65535), else 22.
quint16 portForConnecting(const QString &text);
// The details may be left: an address and a user (spaces and tabs aside, with no line break or
// other control character in them), and a port from 1 to 65535 typed exactly (port 0 is refused).
bool canContinue(const QString &host, const QString &port, const QString &user);
// The name a new server gets: the name as typed unless empty, else the trimmed address.
QString serverName(const QString &name, const QString &host);
// The server file holding the host key of `keyType`: the ed25519 one, the ECDSA one, else RSA.
QString hostKeyFile(const QString &keyType);
// The command that prints the host key's fingerprint on the server.
QString checkCommand(const QString &keyType);
// A fingerprint in two lines, the first one character longer for an odd length.
QStringList fingerprintHalves(const QString &fingerprint);
// "<key> was already in <file>", or "Added <key> to <file>" with " (backup: <backup>)" when the
// change made one.
QString keyChangeLine(const QString &keyName, const AuthorizedKeyChange &change);
} // namespace AddServerRules
