/*
 * Reads, changes, compares and writes JSON values. Reading a value as the wrong kind doesn't fail
 * but gives the caller's fallback or a shared empty value, so lookups with operator[] can be
 * chained through missing members. The changing side differs: elements() and members() turn the
 * value into the kind asked for and drop what it held. Writing walks the tree in writeTo(), which
 * appends everything to one string.
 */
#include "common/Json.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace json {

namespace {
// The accessors return references to these when they have nothing of their own to refer to, so
// they must outlive the calls and stay const: all callers share them.
const std::string emptyText;
const Array emptyArray;
const Object emptyObject;
const Value nullValue;
} // namespace

Value::Value(Array a) : m_value(std::move(a)) {}
Value::Value(Object o) : m_value(std::move(o)) {}

// Also true for a double with a whole value: 3.0 passes, 3.5 doesn't. The 9.2e18 limit lies just
// under the int64_t maximum of about 9.22e18, so asInt() can convert without overflow.
bool Value::isInteger() const
{
    if (kind() == Kind::integer)
        return true;
    if (kind() != Kind::number)
        return false;
    const double d = std::get<double>(m_value);
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.2e18;
}

// A double with a fraction gives the fallback and isn't rounded: asInt(7) on 2.5 returns 7.
int64_t Value::asInt(int64_t fallback) const
{
    if (kind() == Kind::integer)
        return std::get<int64_t>(m_value);
    if (isInteger())
        return int64_t(std::get<double>(m_value));
    return fallback;
}

double Value::asDouble(double fallback) const
{
    if (kind() == Kind::integer)
        return double(std::get<int64_t>(m_value));
    if (kind() == Kind::number)
        return std::get<double>(m_value);
    return fallback;
}

const std::string &Value::asString() const
{
    return isString() ? std::get<std::string>(m_value) : emptyText;
}

const Array &Value::asArray() const
{
    return isArray() ? std::get<Array>(m_value) : emptyArray;
}

const Object &Value::asObject() const
{
    return isObject() ? std::get<Object>(m_value) : emptyObject;
}

Array &Value::elements()
{
    if (!isArray())
        m_value = Array();
    return std::get<Array>(m_value);
}

Object &Value::members()
{
    if (!isObject())
        m_value = Object();
    return std::get<Object>(m_value);
}

// Searches the members in order, so the cost grows with the object, and of two members with the
// same key the first is found.
const Value *Value::find(std::string_view key) const
{
    if (!isObject())
        return nullptr;
    for (const auto &member : std::get<Object>(m_value))
        if (member.first == key)
            return &member.second;
    return nullptr;
}

Value *Value::find(std::string_view key)
{
    if (!isObject())
        return nullptr;
    for (auto &member : std::get<Object>(m_value))
        if (member.first == key)
            return &member.second;
    return nullptr;
}

const Value &Value::operator[](std::string_view key) const
{
    const Value *found = find(key);
    return found ? *found : nullValue;
}

// A known key keeps its position and gets the new value; a new one goes to the end, after
// members() has made an object of any other kind of value. Adding further members may invalidate
// the reference returned.
Value &Value::set(std::string_view key, Value value)
{
    if (Value *found = find(key)) {
        *found = std::move(value);
        return *found;
    }
    Object &all = members();
    all.emplace_back(std::string(key), std::move(value));
    return all.back().second;
}

bool Value::erase(std::string_view key)
{
    if (!isObject())
        return false;
    Object &all = std::get<Object>(m_value);
    const auto before = all.size();
    // Removes every member with this key, where find() and set() stop at the first.
    std::erase_if(all, [&](const Member &m) { return m.first == key; });
    return all.size() != before;
}

void Value::push(Value value)
{
    elements().push_back(std::move(value));
}

size_t Value::size() const
{
    if (isArray())
        return std::get<Array>(m_value).size();
    if (isObject())
        return std::get<Object>(m_value).size();
    return 0;
}

// Numbers compare by value across both kinds, so integer 1 equals 1.0. Two integers are compared
// as int64_t, because as doubles 2^53 and 2^53 + 1 would come out equal.
bool Value::operator==(const Value &other) const
{
    if (isNumber() && other.isNumber()) {
        if (kind() == Kind::integer && other.kind() == Kind::integer)
            return std::get<int64_t>(m_value) == std::get<int64_t>(other.m_value);
        return asDouble() == other.asDouble();
    }
    if (kind() != other.kind())
        return false;
    if (isObject()) {
        // Members compare as a map: order does not matter.
        const Object &a = std::get<Object>(m_value), &b = std::get<Object>(other.m_value);
        if (a.size() != b.size())
            return false;
        for (const auto &member : a) {
            const Value *match = other.find(member.first);
            if (!match || !(*match == member.second))
                return false;
        }
        return true;
    }
    return m_value == other.m_value;
}

// ---- Writing --------------------------------------------------------------------------------

namespace {
// Whether any of the 8 bytes in `word` must be escaped in a JSON string: below 0x20, '"' or '\\'.
inline bool anyToEscape(uint64_t word)
{
    // Tests all eight bytes at once, a match leaving the byte's top bit set. XOR turns a matching
    // byte into 0, and subtracting 1 then sets its top bit; the `& ~` terms drop bytes that had
    // that bit before, such as those of UTF-8 sequences. A borrow into the next byte can only
    // start at a byte that matched, so the answer is right for the word as a whole, though not for
    // which byte it was.
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    const uint64_t below = (word - ones * 0x20) & ~word;
    const uint64_t quote = word ^ (ones * '"');
    const uint64_t slash = word ^ (ones * '\\');
    return ((below | ((quote - ones) & ~quote) | ((slash - ones) & ~slash)) & highs) != 0;
}
} // namespace

void writeString(std::string &out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    size_t run = 0; // start of the run of characters that need no escape
    for (size_t i = 0; i < text.size(); ++i) {
        // Eight at a time through runs that need none.
        while (i + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (anyToEscape(word))
                break;
            i += 8;
        }
        if (i >= text.size())
            break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Sends out the plain characters before this one in a single append and starts the next
        // run behind it.
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            out.append("\\u00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

std::string quoted(std::string_view text)
{
    std::string out;
    writeString(out, text);
    return out;
}

namespace {
void writeNumber(std::string &out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null"); // JSON has no such numbers
        return;
    }
    // Whole values below 1e15 are written without fraction or exponent, so 3.0 gives 3; in that
    // range a double holds integers exactly and the cast can't overflow.
    if (std::floor(d) == d && std::fabs(d) < 1e15) {
        out.append(std::to_string(int64_t(d)));
        return;
    }
    char buffer[32];
    // Gives the shortest digits that read back as the same double, so 0.1 stays 0.1.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    out.append(buffer, result.ptr);
}
} // namespace

void writeTo(std::string &out, const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::null:
        out.append("null");
        break;
    case Value::Kind::boolean:
        out.append(value.asBool() ? "true" : "false");
        break;
    case Value::Kind::integer: {
        // The longest int64_t is a sign and 19 digits, so the buffer can't run out.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.asInt());
        out.append(buffer, result.ptr);
        break;
    }
    case Value::Kind::number:
        writeNumber(out, value.asDouble());
        break;
    case Value::Kind::string:
        writeString(out, value.asString());
        break;
    case Value::Kind::array: {
        out.push_back('[');
        bool first = true;
        for (const Value &element : value.asArray()) {
            if (!first)
                out.push_back(',');
            first = false;
            writeTo(out, element);
        }
        out.push_back(']');
        break;
    }
    case Value::Kind::object: {
        out.push_back('{');
        bool first = true;
        // Members go out in stored order, so two objects that compare equal may still be written
        // as different text.
        for (const auto &[key, member] : value.asObject()) {
            if (!first)
                out.push_back(',');
            first = false;
            writeString(out, key);
            out.push_back(':');
            writeTo(out, member);
        }
        out.push_back('}');
        break;
    }
    }
}

std::string write(const Value &value)
{
    std::string out;
    writeTo(out, value);
    return out;
}

} // namespace json
