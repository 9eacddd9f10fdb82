#pragma once

// The records of the screenshots' sample model: its saved servers and their daemons' chats.

#include "connection/wire/SessionInfo.h"
#include "servers/Server.h"

#include <QStringList>

// A saved server at a name that never exists, with its colour, icon and tags.
Server sampleServer(const char *name, const char *group, const char *color, const char *icon, QStringList tags);
// A chat of Claude's as its daemon lists it, last changed so many minutes ago.
SessionInfo sampleChat(const char *id, const char *title, SessionStatus status, bool unread, double minutesAgo);
