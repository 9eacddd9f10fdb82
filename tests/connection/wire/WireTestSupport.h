#pragma once

#include "connection/wire/DaemonCoders.h"

#include <QByteArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Decodes a record from JSON text with the daemon decoder.
template <typename T>
T decodeText(const char *text)
{
    return daemonJSONDecoder.decode<T>(QByteArray(text));
}

// Encodes with the daemon encoder and parses the result back into a JSON object, so that
// comparisons do not depend on the order of members.
inline QJsonObject encodedObject(const QJsonObject &object)
{
    return QJsonDocument::fromJson(daemonJSONEncoder.encode(QJsonValue(object))).object();
}

inline QJsonObject jsonObject(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The message of the DecodeError thrown by `f`, or an empty text when nothing was thrown.
template <typename F>
QString decodeFailure(F &&f)
{
    try {
        f();
    } catch (const DecodeError &e) {
        return e.detail();
    }
    return QString();
}
