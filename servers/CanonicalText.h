#pragma once

#include <QHashFunctions>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Saved texts (names, tags, system details) compare as Unicode text: canonically equivalent forms
// (a precomposed "é" and "e" + combining accent) are equal. Hashing goes through the same
// composed form so that equal texts hash alike.
namespace canonical {

inline QString composed(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

inline bool equal(const QString &a, const QString &b)
{
    return a == b || composed(a) == composed(b);
}

inline bool equal(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || equal(*a, *b));
}

inline bool equal(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!equal(a.at(i), b.at(i)))
            return false;
    return true;
}

inline bool equal(const std::optional<QStringList> &a, const std::optional<QStringList> &b)
{
    return a.has_value() == b.has_value() && (!a || equal(*a, *b));
}

inline QMap<QString, QString> composed(const QMap<QString, QString> &map)
{
    QMap<QString, QString> out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(composed(it.key()), composed(it.value()));
    return out;
}

inline bool equal(const QMap<QString, QString> &a, const QMap<QString, QString> &b)
{
    return a == b || composed(a) == composed(b);
}

inline bool equal(const std::optional<QMap<QString, QString>> &a, const std::optional<QMap<QString, QString>> &b)
{
    return a.has_value() == b.has_value() && (!a || equal(*a, *b));
}

inline size_t hash(const QString &text, size_t seed)
{
    return qHashMulti(seed, composed(text));
}

inline size_t hash(const QStringList &list, size_t seed)
{
    seed = qHashMulti(seed, list.size());
    for (const auto &text : list)
        seed = hash(text, seed);
    return seed;
}

inline size_t hash(const QMap<QString, QString> &map, size_t seed)
{
    const auto normal = composed(map);
    seed = qHashMulti(seed, normal.size());
    for (auto it = normal.begin(); it != normal.end(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}

// Optional members feed whether they are present before their value.
template <typename T>
size_t hash(const std::optional<T> &value, size_t seed)
{
    seed = qHashMulti(seed, value.has_value());
    return value ? hash(*value, seed) : seed;
}

} // namespace canonical
