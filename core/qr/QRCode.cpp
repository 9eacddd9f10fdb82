/*
 * Has libqrencode encode the text's bytes and copies the modules into the record, so the library's
 * own memory is freed before returning.
 */
#include "core/qr/QRCode.h"

#include <qrencode.h>

std::optional<QRCode> QRCode::encode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return std::nullopt;
    QRCode out;
    out.size = code->width;
    out.modules.resize(qsizetype(code->width) * code->width);
    // Only the lowest bit is the module's colour; the library's other bits are dropped.
    for (qsizetype i = 0; i < out.modules.size(); ++i)
        out.modules[i] = char(code->data[i] & 1);
    QRcode_free(code);
    return out;
}
