#include "chat/session/PackedJSON.h"

#include <QCborValue>
#include <QJsonValue>

namespace {

JSONValue parsedJSON(const QByteArray &bytes)
{
    try {
        return JSONValue::fromJson(QCborValue::fromCbor(bytes).toJsonValue());
    } catch (...) {
        // Never for bytes packed here: they are a value read the same way before.
        return JSONValue();
    }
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
    QByteArray bytes = QCborValue::fromJsonValue(open->toJson()).toCbor();
    if (!(parsedJSON(bytes) == *open))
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
