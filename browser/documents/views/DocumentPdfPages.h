#pragma once

// A PDF's pages drawn as pictures beside its local copy (each file readable by this user only; in
// memory for a PDF read as administrator), for the PDF view to lay out one under another. Drawn on the main thread: the PDF library is not
// safe to use from the picture loader's threads.

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class DocumentPdfPages : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The PDF's local file (or a data address); pages are drawn again whenever it changes.
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY changed)
    // Pixels across each page is drawn at.
    Q_PROPERTY(int pixelWidth READ pixelWidth WRITE setPixelWidth NOTIFY pixelWidthChanged)
    // [{url, width, height}] per page, in points at 1:1.
    Q_PROPERTY(QVariantList pages READ pages NOTIFY changed)
    // The widest page's width in points (0 without pages), known as soon as the source is set.
    Q_PROPERTY(double widestPage READ widestPage NOTIFY widestPageChanged)
    // Why nothing could be drawn; empty when the pages came.
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit DocumentPdfPages(QObject *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    int pixelWidth() const { return m_pixelWidth; }
    void setPixelWidth(int width);
    QVariantList pages() const { return m_pages; }
    QString problem() const { return m_problem; }
    double widestPage() const { return m_widest; }

    // Pages drawn at most, so that a long PDF cannot hold the window for long.
    static constexpr int maxPages = 200;

Q_SIGNALS:
    void changed();
    void pixelWidthChanged();
    void widestPageChanged();

private:
    // Draws on the next turn of the event loop, once for any number of changes before it.
    void drawSoon();
    void draw();
    void measure();

    QUrl m_source;
    int m_pixelWidth = 1200;
    QVariantList m_pages;
    QString m_problem;
    double m_widest = 0;
    bool m_drawing = false;
};
