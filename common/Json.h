#pragma once

// A JSON value of the daemon: null, a flag, a whole number, a number, a text, an array or an
// object whose members keep the order they were given in. Reading and writing JSON text are
// json::parse and json::write.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;

class Value {
public:
    enum class Kind { null, boolean, integer, number, string, array, object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_value(b) {}
    Value(int i) : m_value(int64_t(i)) {}
    Value(long i) : m_value(int64_t(i)) {}
    Value(long long i) : m_value(int64_t(i)) {}
    Value(double d) : m_value(d) {}
    Value(const char *s) : m_value(std::string(s)) {}
    Value(std::string s) : m_value(std::move(s)) {}
    Value(std::string_view s) : m_value(std::string(s)) {}
    Value(Array a);
    Value(Object o);

    static Value array() { return Value(Array()); }
    static Value object() { return Value(Object()); }

    Kind kind() const { return Kind(m_value.index()); }
    bool isNull() const { return kind() == Kind::null; }
    bool isBool() const { return kind() == Kind::boolean; }
    // A whole number, or a number without a fraction.
    bool isInteger() const;
    bool isNumber() const { return kind() == Kind::integer || kind() == Kind::number; }
    bool isString() const { return kind() == Kind::string; }
    bool isArray() const { return kind() == Kind::array; }
    bool isObject() const { return kind() == Kind::object; }

    bool asBool(bool fallback = false) const { return isBool() ? std::get<bool>(m_value) : fallback; }
    int64_t asInt(int64_t fallback = 0) const;
    double asDouble(double fallback = 0) const;
    // The text; empty for every other kind.
    const std::string &asString() const;
    // The elements or members; empty for every other kind.
    const Array &asArray() const;
    const Object &asObject() const;
    // The elements or members to change; the value becomes an empty array or object first when it
    // is of another kind.
    Array &elements();
    Object &members();

    // An object's first member of that name; none for a missing name and for other kinds.
    const Value *find(std::string_view key) const;
    Value *find(std::string_view key);
    // The member, or a null value.
    const Value &operator[](std::string_view key) const;
    // Replaces the first member of that name, or appends it; makes the value an object first.
    Value &set(std::string_view key, Value value);
    // Removes every member of that name; whether there was one.
    bool erase(std::string_view key);
    // Appends an element; makes the value an array first.
    void push(Value value);
    size_t size() const;

    bool operator==(const Value &other) const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Array, Object> m_value;
};

// Reads one JSON value that fills the whole text (white space around it allowed). Texts must be
// valid UTF-8; containers deeper than `maxDepth` fail, and so does a text of more than
// `maxValues` values (every element, member and container counts), as soon as the reader gets
// there. Nothing on failure, with the reason in `error` when given (and `tooMany` set when the
// count was the reason).
std::optional<Value> parse(std::string_view text, std::string *error = nullptr, int maxDepth = 256, size_t maxValues = SIZE_MAX,
                           bool *tooMany = nullptr);

// Compact JSON text of a value.
std::string write(const Value &value);
void writeTo(std::string &out, const Value &value);
// A text as a JSON string, quotes included.
void writeString(std::string &out, std::string_view text);
std::string quoted(std::string_view text);

} // namespace json
