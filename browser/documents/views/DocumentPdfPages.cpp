/*
 * Draws the pages of a PDF as PNG pictures and lists them with their sizes in points. A new source
 * is measured at once for its widest page, while drawing is queued; a new pixel width only queues
 * a drawing. Pages of a local file are written into the folder that holds it, and those of a data
 * address become data addresses themselves. Each drawing builds the list anew and ends by emitting
 * changed(), also when it fails.
 */
#include "browser/documents/views/DocumentPdfPages.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

DocumentPdfPages::DocumentPdfPages(QObject *parent) : QObject(parent) {}

namespace {

// The PDF of the address into the document (a data address stays in memory); false when the
// address names none.
bool openPdf(const QUrl &source, QPdfDocument &pdf, QBuffer &buffer)
{
    if (source.scheme() == QLatin1String("data")) {
        const QString address = source.toString(QUrl::FullyEncoded);
        // What follows the first comma is taken as base64.
        buffer.setData(QByteArray::fromBase64(address.mid(address.indexOf(QLatin1Char(',')) + 1).toLatin1()));
        buffer.open(QIODevice::ReadOnly);
        pdf.load(&buffer);
        // True says only that the address named a PDF; whether it could be read is for the caller
        // to check, as draw() does through error().
        return true;
    }
    const QString path = source.toLocalFile();
    if (path.isEmpty())
        return false;
    pdf.load(path);
    return true;
}

} // namespace

void DocumentPdfPages::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    measure();
    drawSoon();
}

void DocumentPdfPages::setPixelWidth(int width)
{
    // Clamped before the comparison, so going from 5000 to 6000 is 4000 both times and draws
    // nothing anew.
    width = std::clamp(width, 200, 4000);
    if (m_pixelWidth == width)
        return;
    m_pixelWidth = width;
    Q_EMIT pixelWidthChanged();
    drawSoon();
}

void DocumentPdfPages::measure()
{
    double widest = 0;
    // The buffer outlives the document that reads it.
    QBuffer buffer;
    QPdfDocument pdf;
    if (openPdf(m_source, pdf, buffer))
        for (int page = 0; page < std::min(pdf.pageCount(), maxPages); ++page)
            widest = std::max(widest, pdf.pagePointSize(page).width());
    if (widest == m_widest)
        return;
    m_widest = widest;
    Q_EMIT widestPageChanged();
}

void DocumentPdfPages::drawSoon()
{
    // Several changes before the event loop runs again, such as a source and a width together,
    // share one drawing.
    if (m_drawing)
        return;
    m_drawing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before drawing, so a change made while draw() runs queues another one
            // instead of being lost.
            m_drawing = false;
            draw();
        },
        Qt::QueuedConnection);
}

void DocumentPdfPages::draw()
{
    m_pages.clear();
    m_problem.clear();
    // A PDF read as administrator comes as a data address and stays in memory, pages too.
    const bool inMemory = m_source.scheme() == QLatin1String("data");
    // The buffer outlives the document that reads it.
    QBuffer buffer;
    QPdfDocument pdf;
    // An address that names no PDF, an empty one for instance, shows no pages and is no problem
    // either.
    if (!openPdf(m_source, pdf, buffer)) {
        Q_EMIT changed();
        return;
    }
    const QString path = m_source.toLocalFile();
    if (pdf.error() != QPdfDocument::Error::None || pdf.pageCount() == 0) {
        m_problem = tr("This PDF couldn't be read.");
        Q_EMIT changed();
        return;
    }
    const QString folder = QFileInfo(path).path();
    const QString run = m_source.query();
    for (int page = 0; page < std::min(pdf.pageCount(), maxPages); ++page) {
        const QSizeF points = pdf.pagePointSize(page);
        // The height below is divided by the width, so a page without a size is left out.
        if (points.width() <= 0 || points.height() <= 0)
            continue;
        // Keeps the page's proportions: at a width of 1000, a page of 600 by 800 points is drawn
        // 1333 pixels high.
        const QSize pixels(m_pixelWidth, int(m_pixelWidth * points.height() / points.width()));
        const QImage drawn = pdf.render(page, pixels);
        if (drawn.isNull())
            continue;
        // Pages are paper: white under what the PDF draws.
        QImage image(drawn.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).drawImage(0, 0, drawn);
        if (inMemory) {
            QByteArray png;
            QBuffer out(&png);
            out.open(QIODevice::WriteOnly);
            if (!image.save(&out, "PNG"))
                continue;
            const QUrl url(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
            m_pages << QVariantMap{{"url", url}, {"width", points.width()}, {"height", points.height()}};
            continue;
        }
        // The name depends on the page number alone, so a later drawing overwrites the same files.
        const QString file = folder + QStringLiteral("/page-%1.png").arg(page + 1);
        {
            // The block closes the file, flushing it to disk, before its address is listed.
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                continue;
            // Set before the page is written, so its contents are never in the file under wider
            // permissions.
            out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            if (!image.save(&out, "PNG"))
                continue;
        }
        // With the file name unchanged, the query and the width in the fragment are what tell one
        // drawing's address from another's.
        QUrl url = QUrl::fromLocalFile(file);
        url.setQuery(run); // a new address for every fetch and size, so the picture is read again
        url.setFragment(QString::number(m_pixelWidth));
        m_pages << QVariantMap{{"url", url}, {"width", points.width()}, {"height", points.height()}};
    }
    // Single pages that fail are skipped without a word; only when none is left does it become a
    // problem.
    if (m_pages.isEmpty())
        m_problem = tr("This PDF couldn't be read.");
    Q_EMIT changed();
}
