#pragma once

// The format and declared size of a chat picture, read from its first bytes without any image
// library. Only PNG, JPEG, GIF and WebP are pictures here: anything else (SVG, other formats, text)
// reads as none, so that no decoder is ever chosen from what the bytes claim to be. The declared
// type a daemon sends is not trusted either.

#include <QByteArray>
#include <QSize>

#include <optional>

struct PictureHeader {
    enum class Format { png, jpeg, gif, webp };

    Format format = Format::png;
    // The pixels the header declares; never empty (a header without a size reads as none).
    QSize size;

    // None for bytes that are none of the four formats or whose size cannot be read from them.
    static std::optional<PictureHeader> read(const QByteArray &bytes);
    // The name of the format as Qt's image readers know it ("png", "jpeg", "gif", "webp").
    QByteArray readerFormat() const;

    bool operator==(const PictureHeader &) const = default;
};
