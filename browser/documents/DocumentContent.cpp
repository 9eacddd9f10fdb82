/*
 * Turns the bytes of a fetched file into the one value a document is drawn from, taking the branch
 * the given kind names. A branch fills just the fields its own form of display needs, and one that
 * gives up leaves the default `unsupported` in place. A file over the size limit comes in through
 * tooLargeFile() instead, which carries a size and no bytes.
 */
#include "browser/documents/DocumentContent.h"

#include <algorithm>

#include <QBuffer>
#include <QImageReader>
#include <QStringDecoder>

DocumentContent DocumentContent::from(const QByteArray &data, const BrowserDocuments::Kind &kind)
{
    using Kind = BrowserDocuments::Kind::Shown;
    DocumentContent content;
    switch (kind.shown) {
    case Kind::markdown:
        content.shown = Shown::markdown;
        content.text = QString::fromUtf8(data); // invalid sequences become U+FFFD
        break;
    case Kind::image: {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        // With no file name to go by, the reader finds the format from the bytes, so an SVG that
        // came as kind `image` is still turned away below.
        QImageReader reader(&buffer);
        // Only pictures: SVGs go through their own view (without their outside links), and PDFs
        // through theirs, never through the picture decoder's plugins for them.
        const QByteArray format = reader.format();
        if (format == "svg" || format == "svgz" || format == "pdf")
            break;
        QImage image = reader.read();
        if (!image.isNull()) {
            content.shown = Shown::image;
            content.image = std::move(image);
        }
        break;
    }
    case Kind::svg:
        content.shown = Shown::svg;
        content.data = data;
        break;
    case Kind::pdf:
        content.shown = Shown::pdf;
        content.data = data;
        break;
    case Kind::text: {
        if (data.left(binaryProbe).contains('\0'))
            break;
        // Stateless makes a character cut short at the end of the data count as an error, so such
        // a file falls back to Latin 1 too.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(data);
        if (utf8.hasError())
            text = QString::fromLatin1(data); // every byte is a Latin 1 character
        content.shown = Shown::text;
        content.text = std::move(text);
        content.language = kind.language;
        break;
    }
    }
    return content;
}

DocumentContent DocumentContent::tooLargeFile(quint64 size)
{
    DocumentContent content;
    content.shown = Shown::tooLarge;
    content.size = size;
    return content;
}

QString DocumentContent::lineNumbers(const QString &text)
{
    // "a\nb" has one line feed and doesn't end in one, so it counts 2 lines; "a\n" counts 1.
    qsizetype lines = text.count(QLatin1Char('\n'));
    if (!text.endsWith(QLatin1Char('\n')))
        ++lines;
    lines = std::max<qsizetype>(lines, 1);
    QString out;
    out.reserve(lines * 6);
    for (qsizetype i = 1; i <= lines; ++i) {
        if (i > 1)
            out += QLatin1Char('\n');
        out += QString::number(i);
    }
    return out;
}
