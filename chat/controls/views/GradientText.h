#pragma once

// A line of text filled with a horizontal gradient through a list of colours, shifted along the
// text and turned in hue: the highest effort level's label.

#include <QColor>
#include <QFont>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

class GradientText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Shown as it is given, never as markup.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    // Colours or colour texts, first to last.
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    // Seconds of the animation; 0 with reduce motion draws the gradient centred and unturned.
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY changed)
    Q_PROPERTY(bool still READ still WRITE setStill NOTIFY changed)

public:
    explicit GradientText(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QVariantList colors() const { return m_colorValues; }
    void setColors(const QVariantList &colors);
    double time() const { return m_time; }
    void setTime(double seconds);
    bool still() const { return m_still; }
    void setStill(bool still);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

private:
    void relayout();

    QString m_text;
    QFont m_font;
    QVariantList m_colorValues;
    QList<QColor> m_colors;
    double m_time = 0;
    bool m_still = false;
};
