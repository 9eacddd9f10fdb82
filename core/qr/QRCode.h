#pragma once

// The modules of a QR code for a text: its UTF-8 bytes encoded at error-correction level M.

#include <QByteArray>
#include <QString>

#include <optional>

struct QRCode {
    // Modules per side.
    int size = 0;
    // size × size bytes, row by row: 1 for a dark module, 0 for a light one.
    QByteArray modules;

    bool dark(int x, int y) const { return modules.at(y * size + x) != 0; }
    // The smallest whole factor that makes the code at least `pixels` wide.
    int scaleFor(int pixels) const { return size > 0 ? (pixels + size - 1) / size : 0; }

    // None when the text cannot be encoded (too long for any version).
    static std::optional<QRCode> encode(const QString &text);
};
