#pragma once

// A one-line title drawn at a horizontal offset and cut to the item's width, fading out over a
// few points at the leading and trailing edges when asked: the drawing of a sliding row title.
// Drawn by hand so that the fades work with every scene renderer.

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class FadedTitle : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // Shown as plain text.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The text's shift to the right (negative: to the left), in points.
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY offsetChanged)
    Q_PROPERTY(bool leadingFade READ leadingFade WRITE setLeadingFade NOTIFY fadesChanged)
    Q_PROPERTY(bool trailingFade READ trailingFade WRITE setTrailingFade NOTIFY fadesChanged)
    Q_PROPERTY(double fadeWidth READ fadeWidth WRITE setFadeWidth NOTIFY fadesChanged)
    // The width of the whole text on one line.
    Q_PROPERTY(double textWidth READ textWidth NOTIFY textWidthChanged)

public:
    explicit FadedTitle(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double offset() const { return m_offset; }
    void setOffset(double offset);
    bool leadingFade() const { return m_leadingFade; }
    void setLeadingFade(bool on);
    bool trailingFade() const { return m_trailingFade; }
    void setTrailingFade(bool on);
    double fadeWidth() const { return m_fadeWidth; }
    void setFadeWidth(double width);
    double textWidth() const { return m_textWidth; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void fontChanged();
    void colorChanged();
    void offsetChanged();
    void fadesChanged();
    void textWidthChanged();

private:
    void measure();

    QString m_text;
    QFont m_font;
    QColor m_color = Qt::black;
    double m_offset = 0;
    bool m_leadingFade = false;
    bool m_trailingFade = false;
    double m_fadeWidth = 24;
    double m_textWidth = 0;
};
