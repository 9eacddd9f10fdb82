/*
 * Draws a text as a QR code on a white card and saves it as a framed PNG. The item encodes the
 * text anew on each paint and each call of available(), so no cached code can go stale; saving
 * takes its own text and doesn't use the item's.
 */
#include "chat/reply/views/QRCodeImage.h"
#include "core/SaveFailures.h"

#include "chat/transcript/CodeFence.h"
#include "core/qr/QRCode.h"
#include "ui/QRBitmap.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QUrl>

QRCodeImage::QRCodeImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QRCodeImage::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    update();
}

void QRCodeImage::setQuietZone(double zone)
{
    if (m_quietZone == zone)
        return;
    m_quietZone = zone;
    Q_EMIT quietZoneChanged();
    update();
}

bool QRCodeImage::available() const
{
    return QRCode::encode(m_text).has_value();
}

void QRCodeImage::paint(QPainter *painter)
{
    const double side = std::min(width(), height());
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, side, side), 8, 8);
    painter->fillPath(card, Qt::white);
    // A text that can't be encoded leaves just the white card.
    const auto code = QRCode::encode(m_text);
    if (!code || code->size == 0)
        return;
    // Smoothing suits the card's round corners, but would blur module edges that fall between
    // pixels and leave faint seams.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const double inner = side - 2 * m_quietZone;
    // The size needn't be whole: a side of 200 with a quiet zone of 10 and 21 modules gives 180 /
    // 21, about 8.57.
    const double module = inner / code->size;
    for (int y = 0; y < code->size; ++y)
        for (int x = 0; x < code->size; ++x)
            if (code->dark(x, y))
                painter->fillRect(QRectF(m_quietZone + x * module, m_quietZone + y * module, module, module), Qt::black);
}

QImage QRCodeImage::pngImage(const QString &text)
{
    const QImage plain = qrImage(text);
    if (plain.isNull())
        return {};
    // Adds a white border around the code: a 300 pixel image gets 25 on each side and becomes 350
    // wide.
    const int margin = plain.width() / 12;
    QImage framed(plain.width() + 2 * margin, plain.height() + 2 * margin, QImage::Format_Grayscale8);
    framed.fill(Qt::white);
    QPainter painter(&framed);
    painter.drawImage(margin, margin, plain);
    return framed;
}

QString QRCodeImage::save(const QString &text, const QUrl &file) const
{
    const QImage image = pngImage(text);
    if (image.isNull())
        return tr("This text can't be made into a QR code.");
    QSaveFile out(file.toLocalFile());
    // The order matters: QSaveFile writes to a temporary file, and the commit is reached only
    // after the whole image was written. An earlier failure leaves a file already at that path as
    // it was.
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !commitSaveFile(out))
        return tr("Couldn't save the QR code: %1").arg(out.errorString());
    return {};
}

QString QRCodeImage::fileName(const QString &label) const
{
    return qrImageFileName(label.isEmpty() ? std::nullopt : std::optional<QString>(label));
}
