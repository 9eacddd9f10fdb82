#pragma once

// Reading the API keys a server's daemon holds, and this device's keys for one variable.

#include "agents/ApiKey.h"
#include "connection/wire/CredentialList.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

class ApiKeyLibrary;
class ServerConnection;

// "credentials.list" on the server; the connection's keysOnServer takes the fingerprints. Throws
// the request's error.
QCoro::Task<CredentialList> listCredentials(ServerConnection &connection);

// This device's keys for the variable, its default key first, then in the library's order.
QList<ApiKey> keysForEnv(const ApiKeyLibrary &library, const QString &envName);
