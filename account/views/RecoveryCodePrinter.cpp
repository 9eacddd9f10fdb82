/*
 * Lays out the recovery page with QPainter onto an in-memory PDF and writes that PDF to a chosen
 * local file. The page is built from top to bottom: y holds the next free position, and each block
 * adds its own height plus a gap. Saving builds the whole page first and then writes it through a
 * QSaveFile.
 */
#include "account/views/RecoveryCodePrinter.h"

#include "account/screens/AccountTexts.h"
#include "core/SaveFailures.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

namespace {
// Draws `text` wrapped within `width` from `top`; the height it took.
qreal drawWrapped(QPainter &painter, const QString &text, const QFont &font, qreal left, qreal top, qreal width)
{
    painter.setFont(font);
    // The height is only room to wrap in, far beyond the page's 792 points, so the measured height
    // is not cut off. Measuring and drawing must use the same flags, or the next block would start
    // at the wrong place.
    const QRectF area(left, top, width, 10000);
    const QRectF used = painter.boundingRect(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    painter.drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return used.height();
}

QFont pageFont(qreal points, bool bold = false, bool fixed = false)
{
    QFont font(fixed ? QStringLiteral("monospace") : QStringLiteral("sans-serif"));
    font.setStyleHint(fixed ? QFont::Monospace : QFont::SansSerif);
    font.setPointSizeF(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}
} // namespace

QByteArray RecoveryCodePrinter::pagePdf(const QString &code, const QString &email, const QDate &day)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in this inner block because their destructors finish the
        // PDF; data is complete only after the block ends.
        QPdfWriter writer(&buffer);
        writer.setTitle(tr("Vantle Recovery Code"));
        writer.setCreator(QStringLiteral("Vantle"));
        writer.setResolution(72); // one unit is one point
        // With no page margins the origin is the paper's corner, and the 54-point margins below
        // are plain offsets: 612 - 108 leaves a width of 504.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(0, 0, 612, 792), Qt::white);
        painter.setPen(Qt::black);
        const qreal left = 54;
        const qreal width = 612 - 2 * 54;
        qreal y = 54;
        y += drawWrapped(painter, tr("Vantle Recovery Code"), pageFont(26, true), left, y, width) + 16;
        y += drawWrapped(painter, email, pageFont(14), left, y, width) + 4;
        // The C locale keeps the month name in English whatever the system's language, as in
        // "March 5, 2025".
        y += drawWrapped(painter, tr("Made %1").arg(QLocale::c().toString(day, QStringLiteral("MMMM d, yyyy"))), pageFont(14),
                         left, y, width)
            + 16 + 8;
        // The code in its box: two lines of groups, centred, shrunk to fit the width when long.
        const QStringList lines = recoveryCodeLines(code);
        QFont codeFont = pageFont(28, true, true);
        // 20 points of padding on each side: 504 - 40 = 464.
        const qreal inner = width - 40;
        for (const QString &line : lines) {
            const qreal wide = QFontMetricsF(codeFont).horizontalAdvance(line);
            if (wide > inner)
                codeFont.setPointSizeF(std::max(28 * 0.6, codeFont.pointSizeF() * inner / wide));
        }
        const QFontMetricsF metrics(codeFont);
        const qreal lineHeight = metrics.height();
        // 20 points above and below the text and 6 between lines: two lines of height 30 give 40 +
        // 60 + 6 = 106.
        const qreal boxHeight = 40 + lines.size() * lineHeight + (lines.size() - 1) * 6;
        QPainterPath box;
        box.addRoundedRect(QRectF(left, y, width, boxHeight), 10, 10);
        painter.setPen(QPen(Qt::black, 1.5));
        painter.drawPath(box);
        painter.setFont(codeFont);
        qreal lineTop = y + 20;
        for (const QString &line : lines) {
            painter.drawText(QRectF(left + 20, lineTop, inner, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
            lineTop += lineHeight + 6;
        }
        y += boxHeight + 8 + 16;
        painter.setPen(Qt::black);
        for (const QString &text :
             {tr("If you forget your master password and lose every device, this code gets you back in. In Vantle, "
                 "choose Sign In, then Forgot Password? Use Recovery Code."),
              tr("Anyone with this code and your email can get into your account. Keep it somewhere safe, away from "
                 "your devices."),
              tr("Making a new recovery code replaces this one.")})
            y += drawWrapped(painter, text, pageFont(13), left, y, width) + 16;
    }
    return data;
}

bool RecoveryCodePrinter::save(const QString &code, const QString &email, const QUrl &file, bool show)
{
    if (!file.isLocalFile())
        return false;
    QSaveFile out(file.toLocalFile());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The result of write is not needed here: QSaveFile remembers a write error and then refuses
    // to commit, leaving an existing file as it was.
    out.write(pagePdf(code, email, QDate::currentDate()));
    if (!commitSaveFile(out))
        return false;
    // Whether a viewer opens does not change the result, which tells only that the file was
    // written.
    if (show)
        QDesktopServices::openUrl(file);
    return true;
}
