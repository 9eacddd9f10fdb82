/*
 * Encodes text as a QR code and paints each dark module as a square block of black pixels on
 * white.
 */
#include "ui/QRBitmap.h"

#include "core/qr/QRCode.h"

#include <cstring>

QImage qrImage(const QString &text)
{
    const auto code = QRCode::encode(text);
    if (!code || code->size == 0)
        return {};
    const int scale = code->scaleFor(1000);
    const int side = code->size * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < code->size; ++y) {
        for (int x = 0; x < code->size; ++x) {
            if (!code->dark(x, y))
                continue;
            // At a scale of 48, module x = 2 fills bytes 96 to 143 of 48 rows, one byte a pixel.
            for (int row = y * scale; row < (y + 1) * scale; ++row)
                std::memset(image.scanLine(row) + x * scale, 0, size_t(scale));
        }
    }
    return image;
}
