// CompactOptional: an optional value of the transcript that costs no more than the value itself.
#pragma once

#include "core/Date.h"

#include <QHashFunctions>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

// How a type marks "none" with a value that never stands for a real one.
template <typename T>
struct CompactNone;

// None is the null string; a present empty string is kept as an empty one that is not null.
template <>
struct CompactNone<QString> {
    static QString none() { return QString(); }
    static bool isNone(const QString &value) { return value.isNull(); }
    static QString some(QString value) { return value.isNull() ? QStringLiteral("") : std::move(value); }
};

// None is a date that is not a number (no event's time is one).
template <>
struct CompactNone<Date> {
    static Date none() { return Date{std::numeric_limits<double>::quiet_NaN()}; }
    static bool isNone(const Date &value) { return std::isnan(value.secondsSinceReferenceDate); }
    static Date some(Date value) { return value; }
};

// None is the lowest number (no seq or count is negative).
template <>
struct CompactNone<qint64> {
    static qint64 none() { return std::numeric_limits<qint64>::min(); }
    static bool isNone(qint64 value) { return value == none(); }
    static qint64 some(qint64 value) { return value; }
};

// Reads like std::optional<T>, but keeps "none" as a value of T that CompactNone<T> sets aside,
// so that a record with many optional fields pays no flag and padding for each: a long chat
// holds tens of thousands of such records.
template <typename T>
class CompactOptional {
public:
    using value_type = T;

    CompactOptional() : m_value(CompactNone<T>::none()) {}
    CompactOptional(std::nullopt_t) : CompactOptional() {}
    CompactOptional(T value) : m_value(CompactNone<T>::some(std::move(value))) {}
    CompactOptional(const std::optional<T> &value) : m_value(value ? CompactNone<T>::some(*value) : CompactNone<T>::none()) {}
    template <typename U>
    requires(
        std::is_constructible_v<
            T,
            U> && !std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, CompactOptional> && !std::is_same_v<std::decay_t<U>, std::nullopt_t> && !std::is_same_v<std::decay_t<U>, std::optional<T>>)
        CompactOptional(U &&value)
        : CompactOptional(T(std::forward<U>(value)))
    {}

    bool has_value() const { return !CompactNone<T>::isNone(m_value); }
    explicit operator bool() const { return has_value(); }
    const T &operator*() const { return m_value; }
    const T *operator->() const { return &m_value; }
    const T &value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    template <typename U>
    T value_or(U &&other) const
    {
        return has_value() ? m_value : T(std::forward<U>(other));
    }
    void reset() { m_value = CompactNone<T>::none(); }
    operator std::optional<T>() const { return has_value() ? std::optional<T>(m_value) : std::nullopt; }

    friend bool operator==(const CompactOptional &a, const CompactOptional &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }
    // Against a value, or anything a value compares with (a QLatin1String for a string).
    template <typename U>
    requires(!std::is_same_v<U, CompactOptional> && !std::is_same_v<U, std::nullopt_t>
                 && !std::is_same_v<U, std::optional<T>> && requires(const T &t, const U &u) { t == u; })
    friend bool operator==(const CompactOptional &a, const U &b)
    {
        return a.has_value() && a.m_value == b;
    }
    friend bool operator==(const CompactOptional &a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const CompactOptional &a, const std::optional<T> &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == *b);
    }

private:
    T m_value;
};

// Hashed as std::optional<T> is in the transcript: whether there is a value, then the value.
template <typename T>
size_t qHash(const CompactOptional<T> &value, size_t seed = 0) noexcept
{
    seed = qHash(value.has_value(), seed);
    return value ? qHash(*value, seed) : seed;
}
