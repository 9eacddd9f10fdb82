#include "chat/session/PackedJSON.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>

#include <cmath>

// The value is written as CBOR straight from its tree and read straight back: strings as text
// strings, whole numbers that a double holds exactly as integers, other numbers as doubles.
namespace {

// False, leaving the bytes unfinished, for a string that is not well-formed UTF-16 (UTF-8 would
// not give it back unchanged).
bool writeJSON(QCborStreamWriter &out, const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::string:
        if (!QStringView(*value.string()).isValidUtf16())
            return false;
        out.append(QStringView(*value.string()));
        return true;
    case JSONValue::Kind::number: {
        const double number = *value.number();
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0 && !(number == 0 && std::signbit(number)))
            out.append(qint64(number));
        else
            out.append(number);
        return true;
    }
    case JSONValue::Kind::boolean:
        out.append(*value.boolean());
        return true;
    case JSONValue::Kind::array:
        out.startArray(quint64(value.array()->size()));
        for (const JSONValue &item : *value.array()) {
            if (!writeJSON(out, item))
                return false;
        }
        out.endArray();
        return true;
    case JSONValue::Kind::object:
        out.startMap(quint64(value.object()->size()));
        for (auto it = value.object()->cbegin(); it != value.object()->cend(); ++it) {
            if (!QStringView(it.key()).isValidUtf16())
                return false;
            out.append(QStringView(it.key()));
            if (!writeJSON(out, it.value()))
                return false;
        }
        out.endMap();
        return true;
    case JSONValue::Kind::null:
        out.appendNull();
        return true;
    }
    return false;
}

QString readJSONText(QCborStreamReader &in)
{
    QString out;
    auto chunk = in.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        out += chunk.data;
        chunk = in.readString();
    }
    return out;
}

JSONValue readJSON(QCborStreamReader &in, int depth)
{
    // Deeper than any value written here; only a broken block gets so far.
    if (depth > 1000 || in.lastError() != QCborError::NoError)
        return JSONValue();
    if (in.isString())
        return JSONValue(readJSONText(in));
    if (in.isArray() && in.enterContainer()) {
        JSONValue::Array items;
        while (in.hasNext() && in.lastError() == QCborError::NoError)
            items.append(readJSON(in, depth + 1));
        in.leaveContainer();
        return JSONValue(std::move(items));
    }
    if (in.isMap() && in.enterContainer()) {
        JSONValue::Object members;
        while (in.hasNext() && in.isString() && in.lastError() == QCborError::NoError) {
            QString key = readJSONText(in);
            members.insert(std::move(key), readJSON(in, depth + 1));
        }
        in.leaveContainer();
        return JSONValue(std::move(members));
    }
    JSONValue out;
    if (in.isInteger())
        out = JSONValue(double(in.toInteger()));
    else if (in.isDouble())
        out = JSONValue(in.toDouble());
    else if (in.isFalse() || in.isTrue())
        out = JSONValue(in.isTrue());
    in.next();
    return out;
}

JSONValue parsedJSON(const QByteArray &bytes)
{
    QCborStreamReader in(bytes);
    return readJSON(in, 0);
}

} // namespace

JSONValue PackedJSON::value() const
{
    if (const auto *open = std::get_if<JSONValue>(&m_value))
        return *open;
    return parsedJSON(std::get<QByteArray>(m_value));
}

void PackedJSON::pack()
{
    const auto *open = std::get_if<JSONValue>(&m_value);
    // Scalars hold no tree worth packing.
    if (!open || (!open->object() && !open->array()))
        return;
    QByteArray bytes;
    QCborStreamWriter out(&bytes);
    if (!writeJSON(out, *open))
        return;
    bytes.squeeze();
    m_value = std::move(bytes);
}

bool PackedJSON::operator==(const PackedJSON &other) const
{
    // Equal bytes are equal values; unequal ones may still be (0 and -0 as numbers).
    if (isPacked() && other.isPacked() && std::get<QByteArray>(m_value) == std::get<QByteArray>(other.m_value))
        return true;
    if (!isPacked() && !other.isPacked())
        return std::get<JSONValue>(m_value) == std::get<JSONValue>(other.m_value);
    return value() == other.value();
}

size_t qHash(const PackedJSON &value, size_t seed) noexcept
{
    // Hashed as the value, so that its open and packed forms hash alike.
    return qHash(value.value(), seed);
}
