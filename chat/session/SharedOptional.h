// SharedOptional: an optional value kept out of line and shared by its copies.
#pragma once

#include <QHashFunctions>

#include <memory>
#include <optional>

// Reads like std::optional<T> but holds only a pointer: for a large field that most records
// leave empty (a message's sender in a connected chat), so that each record pays a pointer for
// it instead of the whole value. The value never changes in place; setting one stores a new
// value.
template <typename T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(T value) : m_value(std::make_shared<const T>(std::move(value))) {}
    SharedOptional(const std::optional<T> &value) : m_value(value ? std::make_shared<const T>(*value) : nullptr) {}

    bool has_value() const { return bool(m_value); }
    explicit operator bool() const { return has_value(); }
    const T &operator*() const { return *m_value; }
    const T *operator->() const { return m_value.get(); }
    const T &value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    T value_or(T other) const { return m_value ? *m_value : std::move(other); }
    void reset() { m_value.reset(); }
    std::optional<T> toOptional() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(const SharedOptional &a, const SharedOptional &b)
    {
        if (a.m_value == b.m_value)
            return true;
        return a.m_value && b.m_value && *a.m_value == *b.m_value;
    }

private:
    std::shared_ptr<const T> m_value;
};

template <typename T>
size_t qHash(const SharedOptional<T> &value, size_t seed = 0) noexcept
{
    seed = qHash(value.has_value(), seed);
    return value ? qHash(*value, seed) : seed;
}
