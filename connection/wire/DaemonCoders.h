#pragma once

// The one JSON reader and the one JSON writer of the daemon protocol.
//
// Record fields are named in camelCase here and travel in snake_case on the wire; dates travel
// as ISO 8601 text. Member names of text-keyed maps and of JSONValue objects are never
// converted. Reading is strict: a required member that is missing, null or of the wrong kind
// fails the record (and whatever holds it) with a DecodeError naming the path to it; an optional
// member that is missing or null is absent; unknown members are ignored; nothing is coerced.
// Both coders keep no state between calls and are safe to use from several threads at once.

#include "core/Date.h"
#include "core/Errors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <concepts>
#include <optional>
#include <type_traits>
#include <variant>

class JSONValue;

// A value that cannot be written as daemon JSON (a NaN or infinite number).
class EncodeError : public std::exception {
public:
    explicit EncodeError(QString detail) : m_detail(std::move(detail)), m_utf8(m_detail.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    QString detail() const { return m_detail; }

private:
    QString m_detail;
    QByteArray m_utf8;
};

// Text-keyed map of texts (API-key choices, option values); member names are kept as sent.
using StringMap = QMap<QString, QString>;

// Key conversion of record field names to the wire (sessionId -> session_id, messageID -> message_id).
QString snakeCaseKey(QStringView name);
inline QString snakeCaseKey(QLatin1StringView name)
{
    return snakeCaseKey(QString(name));
}
// Key conversion of wire member names to record field names (session_id -> sessionId).
QString camelCaseKey(QStringView name);
// The daemon date rule: YYYY-MM-DDTHH:MM:SS.f… (UTC, whatever follows the fraction is not
// read), else YYYY-MM-DDTHH:MM:SS followed by Z or ±HH:MM. Nothing when neither form fits.
std::optional<Date> parseDaemonDate(QStringView text);
// Shortest text of a finite number that reads back to the same value (5, 0.1, 1e+16, 1e-05).
QByteArray daemonNumberText(double value);

// Where a value sits in the document being read: names the value in error texts and enforces
// the nesting limit. Paths are made on the stack while reading and refer to their parents.
class DaemonPath {
public:
    static constexpr int maxDepth = 256;

    DaemonPath() = default;
    DaemonPath member(const char *field) const { return DaemonPath(this, field, nullptr, -1); }
    DaemonPath member(const QString &name) const { return DaemonPath(this, nullptr, &name, -1); }
    DaemonPath element(qsizetype index) const { return DaemonPath(this, nullptr, nullptr, index); }
    int depth() const { return m_depth; }
    // Called before a container (object or array) at this place is read.
    void enterContainer() const
    {
        if (m_depth >= maxDepth)
            fail(QStringLiteral("nested deeper than %1 levels").arg(maxDepth));
    }
    QString text() const;
    [[noreturn]] void fail(const QString &problem) const;
    [[noreturn]] void typeMismatch(const char *expected, const QJsonValue &found) const;

private:
    DaemonPath(const DaemonPath *parent, const char *field, const QString *name, qsizetype index)
        : m_parent(parent), m_field(field), m_name(name), m_index(index), m_depth(parent->m_depth + 1)
    {}
    const DaemonPath *m_parent = nullptr;
    const char *m_field = nullptr;
    const QString *m_name = nullptr;
    qsizetype m_index = -1;
    int m_depth = 0;
};

// ---- Reading --------------------------------------------------------------------------------

template <typename T>
concept DaemonDecodable = requires(const QJsonValue &v, const DaemonPath &p)
{
    {
        T::fromJson(v, p)
        } -> std::convertible_to<T>;
};

// The protocol's string enumerations with a fallback case (TolerantEnum.h).
template <typename E>
struct TolerantEnumTraits;
template <typename E>
concept TolerantEnumType = requires
{
    TolerantEnumTraits<E>::fallback;
};

template <typename T>
struct IsQList : std::false_type {};
template <typename T>
struct IsQList<QList<T>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

namespace daemonjson {
QString string(const QJsonValue &value, const DaemonPath &path);
// The same characters as `text`, sharing the storage of an equal short string read lately on this
// thread: names, kinds, states and keys that come again and again are then held once.
QString shared(QString text);
bool boolean(const QJsonValue &value, const DaemonPath &path);
qint64 integer(const QJsonValue &value, const DaemonPath &path);
double number(const QJsonValue &value, const DaemonPath &path);
Date date(const QJsonValue &value, const DaemonPath &path);
QJsonArray array(const QJsonValue &value, const DaemonPath &path);
QJsonObject object(const QJsonValue &value, const DaemonPath &path);
StringMap stringMap(const QJsonValue &value, const DaemonPath &path);
template <TolerantEnumType E>
E tolerantEnum(const QJsonValue &value, const DaemonPath &path);
} // namespace daemonjson

// Reads one value of type T from a JSON value at a path.
template <typename T>
T daemonRead(const QJsonValue &value, const DaemonPath &path)
{
    if constexpr (std::is_same_v<T, QString>) {
        return daemonjson::string(value, path);
    } else if constexpr (std::is_same_v<T, bool>) {
        return daemonjson::boolean(value, path);
    } else if constexpr (std::is_same_v<T, qint64>) {
        return daemonjson::integer(value, path);
    } else if constexpr (std::is_same_v<T, double>) {
        return daemonjson::number(value, path);
    } else if constexpr (std::is_same_v<T, Date>) {
        return daemonjson::date(value, path);
    } else if constexpr (std::is_same_v<T, StringMap>) {
        return daemonjson::stringMap(value, path);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        const QJsonArray items = daemonjson::array(value, path);
        QStringList out;
        out.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            out.append(daemonjson::string(items.at(i), path.element(i)));
        return out;
    } else if constexpr (IsQList<T>::value) {
        using Element = typename T::value_type;
        const QJsonArray items = daemonjson::array(value, path);
        T out;
        out.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            out.append(daemonRead<Element>(items.at(i), path.element(i)));
        return out;
    } else if constexpr (std::is_same_v<T, QMap<QString, JSONValue>>) {
        const QJsonObject members = daemonjson::object(value, path);
        T out;
        for (auto it = members.begin(); it != members.end(); ++it) {
            const QString name = it.key();
            out.insert(name, daemonRead<typename T::mapped_type>(it.value(), path.member(name)));
        }
        return out;
    } else if constexpr (IsOptional<T>::value) {
        // A reply read as an optional record: null is no record.
        if (value.isNull() || value.isUndefined())
            return std::nullopt;
        return daemonRead<typename T::value_type>(value, path);
    } else if constexpr (TolerantEnumType<T>) {
        return daemonjson::tolerantEnum<T>(value, path);
    } else if constexpr (DaemonDecodable<T>) {
        return T::fromJson(value, path);
    } else {
        static_assert(sizeof(T) == 0, "no daemon JSON reader for this type");
    }
}

// A JSON object read as a record: member names are converted from snake_case before they are
// matched with field names, so both created_at and createdAt fill the field createdAt.
class DaemonObject {
public:
    DaemonObject(const QJsonValue &value, const DaemonPath &path);

    const DaemonPath &path() const { return m_path; }
    // The member for a field; undefined when there is none.
    QJsonValue member(QLatin1StringView field) const;
    // Present and not null.
    bool has(const char *field) const
    {
        const QJsonValue v = member(QLatin1StringView(field));
        return !v.isUndefined() && !v.isNull();
    }

    template <typename T>
    T required(const char *field) const
    {
        const QJsonValue v = member(QLatin1StringView(field));
        if (v.isUndefined())
            m_path.member(field).fail(QStringLiteral("missing"));
        if (v.isNull())
            m_path.member(field).fail(QStringLiteral("null where a value is required"));
        return daemonRead<T>(v, m_path.member(field));
    }

    template <typename T>
    std::optional<T> optional(const char *field) const
    {
        const QJsonValue v = member(QLatin1StringView(field));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return daemonRead<T>(v, m_path.member(field));
    }

    template <typename T>
    T optional(const char *field, T fallback) const
    {
        auto value = optional<T>(field);
        return value ? std::move(*value) : std::move(fallback);
    }

private:
    // A member with its name converted from snake_case: Latin-1 text held inline for the usual
    // ASCII names, the converted QString otherwise.
    struct Member {
        QVarLengthArray<char, 40> name;
        QString wideName;
        bool wide = false;
        QJsonValue value;
    };
    DaemonPath m_path;
    QVarLengthArray<Member, 12> m_members;
};

// ---- Writing --------------------------------------------------------------------------------

template <typename T>
concept DaemonEncodable = requires(const T &t)
{
    {t.toJson()};
};

template <TolerantEnumType E>
QJsonValue daemonWrite(E value);
QJsonValue daemonWrite(const QString &value);
QJsonValue daemonWrite(bool value);
QJsonValue daemonWrite(qint64 value);
QJsonValue daemonWrite(double value);
QJsonValue daemonWrite(const StringMap &value);
QJsonValue daemonWrite(const QStringList &value);
QJsonValue daemonWrite(const QMap<QString, JSONValue> &value);
template <DaemonEncodable T>
QJsonValue daemonWrite(const T &value)
{
    return QJsonValue(value.toJson());
}
template <typename T>
QJsonValue daemonWrite(const QList<T> &values)
{
    QJsonArray out;
    for (const auto &v : values)
        out.append(daemonWrite(v));
    return out;
}

// Writes a record's fields under their snake_case keys. Absent optionals are left out.
class DaemonObjectWriter {
public:
    template <typename T>
    DaemonObjectWriter &put(const char *field, const T &value)
    {
        m_object.insert(snakeCaseKey(QLatin1StringView(field)), daemonWrite(value));
        return *this;
    }
    template <typename T>
    DaemonObjectWriter &put(const char *field, const std::optional<T> &value)
    {
        if (value)
            put(field, *value);
        return *this;
    }
    DaemonObjectWriter &putNull(const char *field)
    {
        m_object.insert(snakeCaseKey(QLatin1StringView(field)), QJsonValue(QJsonValue::Null));
        return *this;
    }
    QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
};

// ---- The two coders -------------------------------------------------------------------------

class DaemonJSONDecoder {
public:
    // Parses one JSON text (any value, scalars included); invalid JSON throws DecodeError.
    QJsonValue parse(const QByteArray &utf8) const;

    template <typename T>
    T decode(const QByteArray &utf8) const
    {
        return daemonRead<T>(parse(utf8), DaemonPath());
    }
    template <typename T>
    T decode(const QString &text) const
    {
        return decode<T>(text.toUtf8());
    }
};

class DaemonJSONEncoder {
public:
    // Compact JSON text; a NaN or infinite number throws EncodeError.
    QByteArray encode(const QJsonValue &value) const;
    template <DaemonEncodable T>
    QByteArray encode(const T &value) const
    {
        return encode(QJsonValue(value.toJson()));
    }
};

inline const DaemonJSONDecoder daemonJSONDecoder{};
inline const DaemonJSONEncoder daemonJSONEncoder{};

// ---- Hashing of records ---------------------------------------------------------------------

// Combines the hashes of a record's fields (optionals, lists and maps included) in order.
template <typename T>
size_t daemonHashOne(size_t seed, const T &value);

inline size_t daemonHashCombine(size_t seed, size_t hash)
{
    return seed ^ (hash + 0x9e3779b9 + (seed << 6) + (seed >> 2));
}

template <typename T>
size_t daemonHashOne(size_t seed, const T &value)
{
    if constexpr (IsOptional<T>::value) {
        return value ? daemonHashOne(daemonHashCombine(seed, 1), *value) : daemonHashCombine(seed, 0);
    } else if constexpr (IsQList<T>::value) {
        seed = daemonHashCombine(seed, size_t(value.size()));
        for (const auto &item : value)
            seed = daemonHashOne(seed, item);
        return seed;
    } else if constexpr (requires {
                             typename T::key_type;
                             typename T::mapped_type;
                         }) {
        seed = daemonHashCombine(seed, size_t(value.size()));
        for (auto it = value.begin(); it != value.end(); ++it)
            seed = daemonHashOne(daemonHashOne(seed, it.key()), it.value());
        return seed;
    } else if constexpr (std::is_same_v<T, double>) {
        return daemonHashCombine(seed, qHash(value == 0 ? 0.0 : value));
    } else if constexpr (std::is_enum_v<T>) {
        return daemonHashCombine(seed, size_t(value));
    } else {
        return daemonHashCombine(seed, qHash(value, 0));
    }
}

template <typename... Fields>
size_t daemonHashMulti(size_t seed, const Fields &...fields)
{
    ((seed = daemonHashOne(seed, fields)), ...);
    return seed;
}

// ---- Template definitions -------------------------------------------------------------------

template <TolerantEnumType E>
E daemonjson::tolerantEnum(const QJsonValue &value, const DaemonPath &path)
{
    const QString text = string(value, path);
    for (const auto &entry : TolerantEnumTraits<E>::cases) {
        if (text == QLatin1StringView(entry.wire))
            return entry.value;
    }
    return TolerantEnumTraits<E>::fallback;
}

template <TolerantEnumType E>
QJsonValue daemonWrite(E value)
{
    for (const auto &entry : TolerantEnumTraits<E>::cases) {
        if (entry.value == value)
            return QJsonValue(QLatin1StringView(entry.wire));
    }
    return QJsonValue(QLatin1StringView(TolerantEnumTraits<E>::cases[0].wire));
}
