/*
 * Maps C++ types to JSON and back through templates resolved at compile time. A record's fromJson
 * can call required or optional with a key; these look the member up and hand it to read<T>, which
 * picks the strict reader for T or calls the fromJson of a nested record. Writing runs the other
 * way: put and putList pick a write overload, down to a nested toJson. A failure travels up as
 * DecodeError through all these levels, so one bad member fails the whole record unless a caller
 * catches in between.
 */
#pragma once

// Strict reading and writing of the app's own JSON records.
//
// Reading: a required member that is missing or null fails; an optional member that is missing
// or null reads as absent; a member of the wrong JSON type or range fails; unknown keys are
// ignored. Writing: optional members are left out when absent, never written as null.

#include "core/Date.h"
#include "core/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QStringList>
#include <QUuid>

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

// Upper-case 36-character UUID text, as the saved files hold it.
QString uuidText(const QUuid &id);
// Reads the 36-character 8-4-4-4-12 form in either case; nothing else (no braces).
std::optional<QUuid> parseUuid(const QString &text);

namespace json {

// A record joins in with a static fromJson whose result converts to it; read<T> tries this last,
// after the built-in types.
template <typename T>
concept Decodable = requires(const QJsonValue &v)
{
    {
        T::fromJson(v)
        } -> std::convertible_to<T>;
};
// Only the presence of toJson is asked for here; write puts the result into a QJsonValue, so it
// must also convert to one.
template <typename T>
concept Encodable = requires(const T &t)
{
    {t.toJson()};
};

// [[noreturn]] lets a function end on fail without a return value, as parse does, and use a value
// straight after its check, as uuid does with *id.
[[noreturn]] void fail(const QString &what);

// `what` ends up in the error text; required, optional and the list forms pass the member's key
// for it.
QJsonObject object(const QJsonValue &value, const char *what = "value");
QJsonArray array(const QJsonValue &value, const char *what = "value");
QString string(const QJsonValue &value, const char *what = "value");
bool boolean(const QJsonValue &value, const char *what = "value");
double number(const QJsonValue &value, const char *what = "value");
// A whole number within [min, max]; fractions and out-of-range values fail.
qint64 integer(const QJsonValue &value, qint64 min, qint64 max, const char *what = "value");
QUuid uuid(const QJsonValue &value, const char *what = "value");
Date date(const QJsonValue &value, const char *what = "value");

template <typename T>
T read(const QJsonValue &value, const char *what = "value")
{
    if constexpr (std::is_same_v<T, QString>) {
        return string(value, what);
    } else if constexpr (std::is_same_v<T, bool>) {
        // This branch must stay ahead of the integral one: std::is_integral_v<bool> is true, so
        // bool would otherwise be read as a number.
        return boolean(value, what);
    } else if constexpr (std::is_same_v<T, double>) {
        return number(value, what);
    } else if constexpr (std::is_integral_v<T>) {
        // The bounds come from T: quint8 takes 0 to 255, and 256 fails. For quint64 the upper
        // bound is that of qint64, because its own maximum would become -1 as a qint64 and every
        // value would be refused.
        return static_cast<T>(integer(value, std::numeric_limits<T>::min(),
                                      std::is_same_v<T, quint64> ? std::numeric_limits<qint64>::max()
                                                                 : static_cast<qint64>(std::numeric_limits<T>::max()),
                                      what));
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return uuid(value, what);
    } else if constexpr (std::is_same_v<T, Date>) {
        return date(value, what);
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        return object(value, what);
    } else if constexpr (std::is_same_v<T, QJsonArray>) {
        return array(value, what);
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        QStringList out;
        for (const auto &item : array(value, what))
            out.append(string(item, what));
        return out;
    } else if constexpr (std::is_same_v<T, QMap<QString, QString>>) {
        QMap<QString, QString> out;
        const auto obj = object(value, what);
        for (auto it = obj.begin(); it != obj.end(); ++it)
            out.insert(it.key(), string(it.value(), what));
        return out;
    } else if constexpr (Decodable<T>) {
        // `what` stops here, as fromJson takes the value alone.
        return T::fromJson(value);
    } else {
        // The condition depends on T, so it fails only when read is instantiated for a type that
        // none of the branches above handles.
        static_assert(sizeof(T) == 0, "no JSON reader for this type");
    }
}

// One item that does not read fails the whole list; the error carries `what` but not the item's
// position.
template <typename T>
QList<T> readList(const QJsonValue &value, const char *what = "value")
{
    QList<T> out;
    const auto items = array(value, what);
    out.reserve(items.size());
    for (const auto &item : items)
        out.append(read<T>(item, what));
    return out;
}

// Missing or null fails.
template <typename T>
T required(const QJsonObject &object, const char *key)
{
    // value() gives Undefined for an absent key and Null for a written null, which is how the two
    // get different messages.
    const auto value = object.value(QLatin1StringView(key));
    if (value.isUndefined())
        fail(QStringLiteral("missing key \"%1\"").arg(QLatin1StringView(key)));
    if (value.isNull())
        fail(QStringLiteral("null value for key \"%1\"").arg(QLatin1StringView(key)));
    return read<T>(value, key);
}

// Missing or null reads as absent; a present value of the wrong type fails.
template <typename T>
std::optional<T> optional(const QJsonObject &object, const char *key)
{
    const auto value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return read<T>(value, key);
}

// An empty array passes and gives an empty list; an absent or null member fails, both with the
// same message.
template <typename T>
QList<T> requiredList(const QJsonObject &object, const char *key)
{
    const auto value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        fail(QStringLiteral("missing key \"%1\"").arg(QLatin1StringView(key)));
    return readList<T>(value, key);
}

// Absent and empty stay apart: no member gives nullopt, while [] gives a list without items.
template <typename T>
std::optional<QList<T>> optionalList(const QJsonObject &object, const char *key)
{
    const auto value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return readList<T>(value, key);
}

QJsonValue write(const QString &value);
QJsonValue write(bool value);
QJsonValue write(double value);
QJsonValue write(const QUuid &value);
QJsonValue write(const Date &value);
QJsonValue write(const QStringList &value);
QJsonValue write(const QMap<QString, QString> &value);
inline QJsonValue write(const QJsonValue &value)
{
    return value;
}
inline QJsonValue write(const QJsonObject &value)
{
    return value;
}
inline QJsonValue write(const QJsonArray &value)
{
    return value;
}
// Takes the integer types other than bool; without it an int would convert to write(bool) and
// write(double) equally well and the call would be ambiguous.
template <typename T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)QJsonValue write(T value)
{
    // qint64 keeps whole numbers exact, where a double starts to round above 2^53.
    return QJsonValue(static_cast<qint64>(value));
}
template <Encodable T>
QJsonValue write(const T &value)
{
    return QJsonValue(value.toJson());
}
template <typename T>
QJsonValue writeList(const QList<T> &values)
{
    QJsonArray out;
    for (const auto &v : values)
        out.append(write(v));
    return out;
}

template <typename T>
void put(QJsonObject &object, const char *key, const T &value)
{
    object.insert(QLatin1StringView(key), write(value));
}
// Being more specialised, this overload wins over the plain one for an optional. An absent value
// leaves the object untouched, so a key already in it keeps its old value.
template <typename T>
void put(QJsonObject &object, const char *key, const std::optional<T> &value)
{
    if (value)
        object.insert(QLatin1StringView(key), write(*value));
}
template <typename T>
void putList(QJsonObject &object, const char *key, const QList<T> &values)
{
    // An empty list is still written, as [], so that requiredList can read it back.
    object.insert(QLatin1StringView(key), writeList(values));
}
template <typename T>
void putList(QJsonObject &object, const char *key, const std::optional<QList<T>> &values)
{
    if (values)
        object.insert(QLatin1StringView(key), writeList(*values));
}

// Parses a whole JSON document; a syntax error throws DecodeError.
QJsonValue parse(const QByteArray &text);
// Compact text of a value.
QByteArray compact(const QJsonValue &value);

} // namespace json
