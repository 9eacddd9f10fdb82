#include "browser/documents/views/DocumentPdfPages.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

DocumentPdfPages::DocumentPdfPages(QObject *parent) : QObject(parent) {}

void DocumentPdfPages::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    draw();
}

void DocumentPdfPages::setPixelWidth(int width)
{
    width = std::clamp(width, 200, 4000);
    if (m_pixelWidth == width)
        return;
    m_pixelWidth = width;
    draw();
}

void DocumentPdfPages::draw()
{
    m_pages.clear();
    m_problem.clear();
    const QString path = m_source.toLocalFile();
    if (path.isEmpty()) {
        Q_EMIT changed();
        return;
    }
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None || pdf.pageCount() == 0) {
        m_problem = tr("This PDF couldn't be read.");
        Q_EMIT changed();
        return;
    }
    const QString folder = QFileInfo(path).path();
    const QString run = m_source.query();
    for (int page = 0; page < std::min(pdf.pageCount(), maxPages); ++page) {
        const QSizeF points = pdf.pagePointSize(page);
        if (points.width() <= 0 || points.height() <= 0)
            continue;
        const QSize pixels(m_pixelWidth, int(m_pixelWidth * points.height() / points.width()));
        const QImage drawn = pdf.render(page, pixels);
        if (drawn.isNull())
            continue;
        // Pages are paper: white under what the PDF draws.
        QImage image(drawn.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).drawImage(0, 0, drawn);
        const QString file = folder + QStringLiteral("/page-%1.png").arg(page + 1);
        {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                continue;
            out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            if (!image.save(&out, "PNG"))
                continue;
        }
        QUrl url = QUrl::fromLocalFile(file);
        url.setQuery(run); // a new address for every fetch and size, so the picture is read again
        url.setFragment(QString::number(m_pixelWidth));
        m_pages << QVariantMap{{"url", url}, {"width", points.width()}, {"height", points.height()}};
    }
    if (m_pages.isEmpty())
        m_problem = tr("This PDF couldn't be read.");
    Q_EMIT changed();
}
