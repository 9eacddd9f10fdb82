// PackedJSON: a JSON value of the transcript (a question's schema, a tool's input), kept as compact
// bytes once it no longer changes.
#pragma once

#include "connection/wire/JSONValue.h"

#include <QByteArray>

#include <variant>

// Open it is the value's tree (a map node, a key and a value for every member); packed it is the
// value in CBOR, a tenth of the memory for a typical schema, parsed again whenever someone reads
// it. Both forms of one value compare equal and hash alike, so packing changes no item's value. A
// value with a string that is not well-formed UTF-16 stays open, as UTF-8 could not give it back.
class PackedJSON {
public:
    PackedJSON() = default;
    PackedJSON(JSONValue value) : m_value(std::move(value)) {}

    // The value; a packed one is parsed on each call.
    JSONValue value() const;
    operator JSONValue() const { return value(); }
    bool isPacked() const { return m_value.index() == 1; }

    // Keeps the value as bytes from now on.
    void pack();

    bool operator==(const PackedJSON &other) const;
    friend bool operator==(const PackedJSON &a, const JSONValue &b) { return a.value() == b; }

private:
    std::variant<JSONValue, QByteArray> m_value;
};

size_t qHash(const PackedJSON &value, size_t seed = 0) noexcept;
