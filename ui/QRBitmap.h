#pragma once

// A QR code as a bitmap: the text's UTF-8 bytes at error-correction level M, every module a
// square of the same whole number of pixels, at least 1000 pixels wide, black on white, without a
// margin. A null image when the text cannot be encoded. Link sheets and reply QR blocks share it.

#include <QImage>
#include <QString>

QImage qrImage(const QString &text);
