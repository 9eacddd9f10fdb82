#include "chat/session/PackedText.h"

#include <QAnyStringView>
#include <QHashFunctions>
#include <QUtf8StringView>

QString PackedText::toString() const
{
    if (const auto *open = std::get_if<QString>(&m_value))
        return *open;
    return QString::fromUtf8(std::get<QByteArray>(m_value));
}

bool PackedText::isEmpty() const
{
    return std::visit([](const auto &value) { return value.isEmpty(); }, m_value);
}

void PackedText::append(QStringView piece)
{
    if (isPacked())
        m_value = toString();
    std::get<QString>(m_value).append(piece);
}

void PackedText::pack()
{
    const auto *open = std::get_if<QString>(&m_value);
    // A lone surrogate would come back from UTF-8 as a replacement character: such a text stays open.
    if (!open || !QStringView(*open).isValidUtf16())
        return;
    // The encoder reserves room for three bytes a character; only the bytes written are kept.
    QByteArray bytes = open->toUtf8();
    bytes.squeeze();
    m_value = std::move(bytes);
}

bool PackedText::equals(QStringView other) const
{
    if (const auto *open = std::get_if<QString>(&m_value))
        return *open == other;
    return QAnyStringView::equal(QUtf8StringView(std::get<QByteArray>(m_value)), other);
}

bool PackedText::operator==(const PackedText &other) const
{
    if (m_value.index() == other.m_value.index())
        return m_value == other.m_value;
    const auto &open = isPacked() ? std::get<QString>(other.m_value) : std::get<QString>(m_value);
    const auto &packed = isPacked() ? std::get<QByteArray>(m_value) : std::get<QByteArray>(other.m_value);
    return QAnyStringView::equal(QUtf8StringView(packed), open);
}

size_t PackedText::formHash(size_t seed) const
{
    return std::visit([seed](const auto &value) { return qHash(value, seed); }, m_value);
}

size_t qHash(const PackedText &text, size_t seed) noexcept
{
    // Hashed as the text, so that its open and packed forms hash alike.
    return qHash(text.toString(), seed);
}
