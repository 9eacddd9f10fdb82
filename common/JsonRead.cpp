// Reading JSON text into values with RapidJSON's event reader: iterative (no recursion, so no
// depth of nesting can run the stack out), UTF-8 checked, numbers read in full precision. The one
// file that includes RapidJSON.

#include "common/Json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace json {

namespace {

// Builds values from the reader's events on a stack of open containers.
class Builder {
public:
    // The limits are checked as the events arrive, so a text over a limit stops the reader there
    // instead of being built in full first.
    Builder(int maxDepth, size_t maxValues) : m_maxDepth(maxDepth), m_maxValues(maxValues) {}

    bool Null() { return add(Value()); }
    bool Bool(bool b) { return add(Value(b)); }
    bool Int(int i) { return add(Value(int64_t(i))); }
    bool Uint(unsigned u) { return add(Value(int64_t(u))); }
    bool Int64(int64_t i) { return add(Value(i)); }
    // Whole numbers are kept as int64_t, so anything above INT64_MAX turns into a double and may
    // lose its last digits: 18446744073709551615 is stored as 18446744073709551616.0.
    bool Uint64(uint64_t u) { return u <= uint64_t(INT64_MAX) ? add(Value(int64_t(u))) : add(Value(double(u))); }
    bool Double(double d) { return add(Value(d)); }
    // Part of the handler interface; RapidJSON calls it only when numbers are parsed as strings, a
    // flag that parse does not set.
    bool RawNumber(const char *, rapidjson::SizeType, bool) { return false; }
    bool String(const char *text, rapidjson::SizeType length, bool) { return add(Value(std::string(text, length))); }
    bool StartObject() { return open(Value::object()); }
    bool Key(const char *text, rapidjson::SizeType length, bool)
    {
        // A key waits here until its value is finished. In {"a":{"b":1}} both keys wait at once:
        // "b" is taken when 1 arrives, "a" when the inner object closes.
        m_keys.emplace_back(text, length);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Value::array()); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool tooDeep() const { return m_tooDeep; }
    bool tooMany() const { return m_tooMany; }
    Value take() { return std::move(m_root); }

private:
    bool counted()
    {
        // Returning false from an event makes the reader stop. With a limit of 2, [1,2] fails at
        // its second element, because the array itself was the first value.
        if (++m_count <= m_maxValues)
            return true;
        m_tooMany = true;
        return false;
    }
    bool open(Value container)
    {
        if (!counted())
            return false;
        // Checked before the push, so the limit is the number of containers open at once: with 1,
        // [] passes and [[]] fails.
        if (int(m_stack.size()) >= m_maxDepth) {
            m_tooDeep = true;
            return false;
        }
        m_stack.push_back(std::move(container));
        return true;
    }
    bool close()
    {
        // Taken off the stack before add runs, so that the top is then the parent, or the stack is
        // empty and the container becomes the root.
        Value done = std::move(m_stack.back());
        m_stack.pop_back();
        return add(std::move(done), false);
    }
    // A finished container comes here a second time: it was counted when it opened.
    bool add(Value value, bool count = true)
    {
        if (count && !counted())
            return false;
        if (m_stack.empty()) {
            m_root = std::move(value);
            return true;
        }
        Value &top = m_stack.back();
        if (top.isArray()) {
            top.elements().push_back(std::move(value));
        } else {
            top.members().emplace_back(std::move(m_keys.back()), std::move(value));
            m_keys.pop_back();
        }
        return true;
    }

    int m_maxDepth;
    size_t m_maxValues;
    size_t m_count = 0;
    bool m_tooDeep = false;
    bool m_tooMany = false;
    // Open containers, outermost first. Each is held apart from its parent and joins it only on
    // closing.
    std::vector<Value> m_stack;
    std::vector<std::string> m_keys;
    Value m_root;
};

} // namespace

std::optional<Value> parse(std::string_view text, std::string *error, int maxDepth, size_t maxValues, bool *tooMany)
{
    Builder builder(maxDepth, maxValues);
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag
        | rapidjson::kParseFullPrecisionFlag;
    // The stream is bounded by the view's length, so the text needs no terminating zero. Anything
    // but white space after the first value is an error, since the flags do not ask to stop there.
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, builder);
    if (result)
        return builder.take();
    // Written on failure only, as true or false; a successful parse leaves the caller's flag
    // untouched.
    if (tooMany)
        *tooMany = builder.tooMany();
    if (error) {
        // The builder's own reasons come first: when an event returns false, RapidJSON reports
        // only that parsing was terminated.
        if (builder.tooMany())
            *error = "more than " + std::to_string(maxValues) + " values";
        else if (builder.tooDeep())
            *error = "nested deeper than " + std::to_string(maxDepth) + " levels";
        else
            *error = std::string(rapidjson::GetParseError_En(result.Code())) + " at byte " + std::to_string(result.Offset());
    }
    return std::nullopt;
}

} // namespace json
