/*
 * Encodes a message's parts into one byte block and decodes them again. pack writes the block with
 * the put functions, and toList reads it back through PackedReader, so both must handle the same
 * fields in the same order. The block holds no part count: toList reads parts until the bytes end.
 * Comparison and hashing fall back on the decoded list where the two forms could differ.
 */
#include "chat/session/PackedContent.h"

#include <QHashFunctions>

#include <optional>

// The bytes: for each part its kind (one byte), then its fields. A text is its length in bytes as
// a base-128 number, then its UTF-8; an optional field starts with one byte, 0 for none.
namespace {

// The values are the kind bytes in the block, text being 0 and other 3; pack and toList must agree
// on them.
enum class PackedPart : char { text, image, file, other };

// Writes seven bits at a time, lowest first, with the high bit set on every byte but the last. 300
// becomes 0xAC 0x02: its low seven bits are 0x2C, and 2 remains. Zero still takes one byte, as the
// loop body runs before the test.
void putLength(QByteArray &out, quint64 length)
{
    do {
        const char low = char(length & 0x7f);
        length >>= 7;
        out.append(length ? char(low | 0x80) : low);
    } while (length);
}

// The length counts UTF-8 bytes, not characters: "hé" is written as 3, then three bytes.
void putText(QByteArray &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    putLength(out, quint64(bytes.size()));
    out.append(bytes);
}

// Reads the bytes written by the put functions above; any read past the end gives empty values
// (the bytes are always the app's own).
class PackedReader {
public:
    explicit PackedReader(const QByteArray &bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_at >= m_bytes.size(); }
    // The 0 given at the end also reads as an absent optional field and as the last byte of a
    // number.
    char byte() { return atEnd() ? 0 : m_bytes.at(m_at++); }
    quint64 length()
    {
        quint64 out = 0;
        // Ten bytes at most, enough for 64 bits: nine carry 63 of them and the tenth the last one.
        // The limit keeps the shift below the width of the type.
        for (int shift = 0; shift < 64 && !atEnd(); shift += 7) {
            const auto c = quint8(byte());
            out |= quint64(c & 0x7f) << shift;
            if (!(c & 0x80))
                break;
        }
        return out;
    }
    QString text()
    {
        const auto size = qsizetype(std::min<quint64>(length(), quint64(m_bytes.size() - m_at)));
        const QString out = QString::fromUtf8(m_bytes.constData() + m_at, size);
        m_at += size;
        return out;
    }
    std::optional<QString> optionalText()
    {
        if (!byte())
            return std::nullopt;
        return text();
    }

private:
    // Only a reference, so the byte array must outlive the reader and stay unchanged while it
    // reads.
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
};

// Checks every text that pack would write, before anything is written. An absent data or path
// counts as an empty text, which is valid.
bool packsExactly(const QList<Content> &parts)
{
    const auto valid = [](const QString &text) { return QStringView(text).isValidUtf16(); };
    for (const Content &part : parts) {
        if (const auto *text = part.as<Content::Text>(); text && !valid(text->text))
            return false;
        if (const auto *image = part.as<Content::Image>(); image && !(valid(image->mimeType) && valid(image->data)))
            return false;
        if (const auto *file = part.as<MessageFile>()) {
            if (!valid(file->name) || !valid(file->mimeType) || !valid(file->data.value_or(QString()))
                || !valid(file->path.value_or(QString())))
                return false;
        }
    }
    return true;
}

} // namespace

QList<Content> PackedContent::toList() const
{
    if (const auto *open = std::get_if<QList<Content>>(&m_value))
        return *open;
    PackedReader in(std::get<QByteArray>(m_value));
    QList<Content> out;
    while (!in.atEnd()) {
        switch (PackedPart(in.byte())) {
        case PackedPart::text:
            out.append(Content::text(in.text()));
            break;
        case PackedPart::image: {
            // Read into a variable first because C++ does not fix the order in which arguments are
            // evaluated, and the MIME type comes before the data in the block.
            QString mimeType = in.text();
            out.append(Content::image(std::move(mimeType), in.text()));
            break;
        }
        case PackedPart::file: {
            MessageFile file;
            file.name = in.text();
            file.mimeType = in.text();
            file.data = in.optionalText();
            if (in.byte())
                file.size = qint64(in.length());
            file.path = in.optionalText();
            out.append(Content::file(std::move(file)));
            break;
        }
        default:
            out.append(Content::other());
            break;
        }
    }
    return out;
}

// Does nothing if the parts are already packed or a text would not survive UTF-8. An empty list
// packs to an empty block, which toList turns back into an empty list.
void PackedContent::pack()
{
    const auto *open = std::get_if<QList<Content>>(&m_value);
    if (!open || !packsExactly(*open))
        return;
    QByteArray out;
    for (const Content &part : *open) {
        if (const auto *text = part.as<Content::Text>()) {
            out.append(char(PackedPart::text));
            putText(out, text->text);
        } else if (const auto *image = part.as<Content::Image>()) {
            out.append(char(PackedPart::image));
            putText(out, image->mimeType);
            putText(out, image->data);
        } else if (const auto *file = part.as<MessageFile>()) {
            out.append(char(PackedPart::file));
            putText(out, file->name);
            putText(out, file->mimeType);
            out.append(char(file->data.has_value()));
            if (file->data)
                putText(out, *file->data);
            // A negative size comes back whole: the number is written as its 64 bits.
            out.append(char(file->size.has_value()));
            if (file->size)
                putLength(out, quint64(*file->size));
            out.append(char(file->path.has_value()));
            if (file->path)
                putText(out, *file->path);
        } else {
            out.append(char(PackedPart::other));
        }
    }
    out.squeeze();
    // This destroys the list that open points into, so open must not be used from here on.
    m_value = std::move(out);
}

bool PackedContent::operator==(const PackedContent &other) const
{
    // Two blocks can be compared as bytes, since equal parts are always encoded the same way.
    if (m_value.index() == other.m_value.index())
        return m_value == other.m_value;
    return toList() == other.toList();
}

size_t qHash(const PackedContent &content, size_t seed) noexcept
{
    // Hashed as the list, so that its open and packed forms hash alike.
    const QList<Content> parts = content.toList();
    seed = qHash(parts.size(), seed);
    // Each hash seeds the next, so the order of the parts counts.
    for (const Content &part : parts)
        seed = qHash(part, seed);
    return seed;
}
