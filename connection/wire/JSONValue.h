#pragma once

#include "connection/wire/DaemonCoders.h"

#include <QList>
#include <QMap>
#include <QString>

#include <variant>

// Any JSON value the daemon passes without the app modelling its shape: tool inputs and
// outputs, question schemas and answers, an agent setting's current value. Member names of
// objects are kept exactly as sent.
class JSONValue {
public:
    using Array = QList<JSONValue>;
    using Object = QMap<QString, JSONValue>;
    struct Null {
        bool operator==(const Null &) const = default;
    };
    // The six kinds in declaration order (`bool` is spelt `boolean`, a C++ keyword otherwise).
    enum class Kind { string, number, boolean, array, object, null };

    JSONValue() : m_value(Null{}) {}
    JSONValue(std::nullptr_t) : m_value(Null{}) {}
    JSONValue(QString text) : m_value(std::move(text)) {}
    JSONValue(const char *text) : m_value(QString::fromUtf8(text)) {}
    JSONValue(double number) : m_value(number) {}
    JSONValue(int number) : m_value(double(number)) {}
    JSONValue(qint64 number) : m_value(double(number)) {}
    JSONValue(bool flag) : m_value(flag) {}
    JSONValue(Array items) : m_value(std::move(items)) {}
    JSONValue(Object members) : m_value(std::move(members)) {}
    // Copying, moving and comparing the variant is compiled once, in JSONValue.cpp.
    JSONValue(const JSONValue &);
    JSONValue(JSONValue &&) noexcept;
    JSONValue &operator=(const JSONValue &);
    JSONValue &operator=(JSONValue &&) noexcept;
    ~JSONValue();

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::null; }
    const QString *string() const { return std::get_if<QString>(&m_value); }
    std::optional<double> number() const
    {
        if (auto *n = std::get_if<double>(&m_value))
            return *n;
        return std::nullopt;
    }
    std::optional<bool> boolean() const
    {
        if (auto *b = std::get_if<bool>(&m_value))
            return *b;
        return std::nullopt;
    }
    const Array *array() const { return std::get_if<Array>(&m_value); }
    const Object *object() const { return std::get_if<Object>(&m_value); }

    // For an object, its member under exactly this name; nothing for a missing name and for
    // every other kind.
    const JSONValue *value(const QString &key) const;

    // Reads any single JSON value; nesting deeper than DaemonPath::maxDepth fails.
    static JSONValue fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    QJsonValue toJson() const;

    // Kind first, then payload; numbers compare as floating point (0 == -0, NaN equals nothing).
    bool operator==(const JSONValue &other) const;

private:
    std::variant<QString, double, bool, Array, Object, Null> m_value;
};

size_t qHash(const JSONValue &value, size_t seed = 0) noexcept;
