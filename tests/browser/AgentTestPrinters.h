/*
 * GoogleTest finds these PrintTo overloads by argument-dependent lookup, so they stand in the
 * global namespace beside the types they print; a failed comparison then shows readable text, with
 * JSON compact on one line, instead of raw bytes.
 */
#pragma once

// How the browser agent's tests print the values they compare.

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "browser/AgentRefusal.h"

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral("\", \"")).toStdString() << ']';
}
inline void PrintTo(const QJsonObject &object, std::ostream *out)
{
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const AgentRefusal &refusal, std::ostream *out)
{
    *out << refusal.wireName().toStdString() << ": " << refusal.message.toStdString();
}
