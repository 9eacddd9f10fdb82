/*
 * Converts between QJsonValue and the app's own recursive JSON tree, and compares and hashes such
 * trees. Conversion recurses through arrays and objects in both directions, finishing the children
 * before their container is returned. The switches on kind() depend on the variant's index being
 * cast straight to Kind, so the enumerators and the variant's alternatives must stay in the same
 * order. Equality and qHash follow the same rules, so that equal values hash alike; a change to
 * one needs the matching change in the other.
 */
#include "connection/wire/JSONValue.h"

#include <cmath>

const JSONValue *JSONValue::value(const QString &key) const
{
    const Object *members = object();
    if (!members)
        return nullptr;
    // The pointer leads into this value's own map, so it lasts only as long as that map is neither
    // changed nor destroyed.
    const auto it = members->constFind(key);
    return it == members->constEnd() ? nullptr : &it.value();
}

JSONValue JSONValue::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return JSONValue();
    case QJsonValue::Bool:
        return JSONValue(value.toBool());
    case QJsonValue::Double:
        return JSONValue(daemonjson::number(value, path));
    case QJsonValue::String:
        return JSONValue(daemonjson::shared(value.toString()));
    case QJsonValue::Array: {
        const QJsonArray items = daemonjson::array(value, path);
        Array out;
        out.reserve(items.size());
        // Each recursion gets a child path one level deeper; handing on `path` itself would lose
        // the depth that the nesting limit counts.
        for (qsizetype i = 0; i < items.size(); ++i)
            out.append(fromJson(items.at(i), path.element(i)));
        return JSONValue(std::move(out));
    }
    case QJsonValue::Object: {
        const QJsonObject members = daemonjson::object(value, path);
        Object out;
        for (auto it = members.begin(); it != members.end(); ++it) {
            const QString name = daemonjson::shared(it.key());
            out.insert(name, fromJson(it.value(), path.member(name)));
        }
        return JSONValue(std::move(out));
    }
    // Qt gives Undefined for a member that does not exist, which differs from a JSON null: null
    // reads as a value, Undefined fails.
    case QJsonValue::Undefined:
        break;
    }
    // No return follows, so fail() has to leave by throwing.
    path.fail(QStringLiteral("no JSON value"));
}

QJsonValue JSONValue::toJson() const
{
    switch (kind()) {
    case Kind::string:
        return QJsonValue(*string());
    case Kind::number:
        return QJsonValue(*number());
    case Kind::boolean:
        return QJsonValue(*boolean());
    case Kind::array: {
        QJsonArray out;
        for (const JSONValue &item : *array())
            out.append(item.toJson());
        return out;
    }
    case Kind::object: {
        QJsonObject out;
        for (auto it = object()->begin(); it != object()->end(); ++it)
            out.insert(it.key(), it.value().toJson());
        return out;
    }
    case Kind::null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

JSONValue::JSONValue(const JSONValue &) = default;
JSONValue::JSONValue(JSONValue &&) noexcept = default;
JSONValue &JSONValue::operator=(const JSONValue &) = default;
JSONValue &JSONValue::operator=(JSONValue &&) noexcept = default;
JSONValue::~JSONValue() = default;
// Written out rather than defaulted: clang crashes when it works out whether the variant of
// lists and maps of this very type can be compared, and the element-wise loops below never ask
// QList or QMap whether their elements compare.
bool JSONValue::operator==(const JSONValue &other) const
{
    // Once the kinds agree, the same accessor yields a payload on both sides, which the
    // dereferences below rely on.
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::string:
        return *string() == *other.string();
    case Kind::number:
        return *number() == *other.number();
    case Kind::boolean:
        return *boolean() == *other.boolean();
    case Kind::array: {
        const Array &a = *array(), &b = *other.array();
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!(a.at(i) == b.at(i)))
                return false;
        return true;
    }
    case Kind::object: {
        const Object &a = *object(), &b = *other.object();
        if (a.size() != b.size())
            return false;
        // QMap iterates in key order, so equal objects line up pair by pair however they were
        // built, and the size check keeps `j` within its map. {a:1, b:2} against {a:1, c:2} stops
        // at the second key.
        for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j)
            if (i.key() != j.key() || !(i.value() == j.value()))
                return false;
        return true;
    }
    case Kind::null:
        return true;
    }
    return false;
}

size_t qHash(const JSONValue &value, size_t seed) noexcept
{
    seed = daemonHashCombine(seed, size_t(value.kind()));
    switch (value.kind()) {
    case JSONValue::Kind::string:
        return daemonHashCombine(seed, qHash(*value.string()));
    case JSONValue::Kind::number: {
        const double n = *value.number();
        // 0 and -0 compare equal, so both are hashed as 0.0.
        return daemonHashCombine(seed, qHash(n == 0 ? 0.0 : n));
    }
    case JSONValue::Kind::boolean:
        return daemonHashCombine(seed, *value.boolean() ? 1 : 0);
    case JSONValue::Kind::array:
        // The size marks where a list ends: [[1], 2] mixes in sizes 2 and 1, [[1, 2]] mixes in 1
        // and 2, though both hold the same numbers in the same order.
        seed = daemonHashCombine(seed, size_t(value.array()->size()));
        for (const JSONValue &item : *value.array())
            seed = qHash(item, seed);
        return seed;
    case JSONValue::Kind::object:
        seed = daemonHashCombine(seed, size_t(value.object()->size()));
        // The key goes into the seed before its value, so exchanging the values of two keys
        // changes what is hashed.
        for (auto it = value.object()->begin(); it != value.object()->end(); ++it)
            seed = qHash(it.value(), daemonHashCombine(seed, qHash(it.key())));
        return seed;
    case JSONValue::Kind::null:
        break;
    }
    return seed;
}
