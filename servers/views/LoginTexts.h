#pragma once

// The sentence under "Can't log in to …": the connection's failure as it worded it, else that the
// server did not accept this device's keys.

#include <QString>

class ServerConnection;

QString loginRefusalText(const ServerConnection &connection);
