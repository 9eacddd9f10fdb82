#pragma once

// The rules of a server's group picker: the groups offered (gathered from the saved servers each
// time, nothing stored), the reserved choice that opens "New Group…", and what moving a server to
// a group saves.

#include "servers/Server.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace GroupChoices {

// The choice that stands for "New Group…": a NUL character and "new", which no typed name equals.
QString newGroupTag();

// Every saved server's non-empty group and the current group when not empty, without duplicates,
// in the locale's standard order (case ignored, digit runs by value).
QStringList names(const QList<Server> &servers, const QString &current);

// A typed group name with spaces and tabs taken off both ends (line breaks stay).
QString trimmedName(const QString &typed);

// The record to save when the stored server moves to `group`; none when it is already there.
std::optional<Server> moved(const Server &stored, const QString &group);

} // namespace GroupChoices
