#pragma once

// Fills a text edit's document with a run of diff lines: per line the two number columns (when
// numbered), the sign and the text; the view draws each line's red or green background.
// Built once per segment; `findSegments` names each line's text under its find leaf ("d0.r12")
// for a FindHighlighter over the same document.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariant>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>


class DiffLinesDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY changed)
    // A DiffSegment.
    Q_PROPERTY(QVariant segment READ segment WRITE setSegment NOTIFY changed)
    Q_PROPERTY(bool numbered READ numbered WRITE setNumbered NOTIFY changed)
    Q_PROPERTY(int numberDigits READ numberDigits WRITE setNumberDigits NOTIFY changed)
    // The diff's find leaf ("d0"); each line row's leaf is this, ".r" and the row.
    Q_PROPERTY(QString leaf READ leaf WRITE setLeaf NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    Q_PROPERTY(QColor textColor MEMBER m_text WRITE setTextColor NOTIFY changed)
    Q_PROPERTY(QColor numberColor MEMBER m_number WRITE setNumberColor NOTIFY changed)
    Q_PROPERTY(QColor signColor MEMBER m_sign WRITE setSignColor NOTIFY changed)
    Q_PROPERTY(QColor red MEMBER m_red WRITE setRed NOTIFY changed)
    Q_PROPERTY(QColor green MEMBER m_green WRITE setGreen NOTIFY changed)
    Q_PROPERTY(QVariantList findSegments READ findSegments NOTIFY built)
    // The kind of each line ("context", "removed", "added"), for the backgrounds the view draws
    // behind the text across the box's whole width.
    Q_PROPERTY(QStringList lineKinds READ lineKinds NOTIFY built)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY built)
    // The document's margin around the lines.
    Q_PROPERTY(double margin READ margin CONSTANT)

public:
    explicit DiffLinesDocument(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QVariant segment() const { return m_segment; }
    void setSegment(const QVariant &segment);
    bool numbered() const { return m_numbered; }
    void setNumbered(bool numbered);
    int numberDigits() const { return m_digits; }
    void setNumberDigits(int digits);
    QString leaf() const { return m_leaf; }
    void setLeaf(const QString &leaf);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    void setTextColor(const QColor &c);
    void setNumberColor(const QColor &c);
    void setSignColor(const QColor &c);
    void setRed(const QColor &c);
    void setGreen(const QColor &c);
    QVariantList findSegments() const { return m_findSegments; }
    int lineCount() const { return m_lineCount; }
    QStringList lineKinds() const { return m_kinds; }
    static constexpr double documentMargin = 4;
    double margin() const { return documentMargin; }

    // The text of one line as drawn: numbers, sign, and the text (one space for an empty line).
    static QString lineText(const QString &text);

Q_SIGNALS:
    void changed();
    void built();

private:
    void schedule();
    void build();

    QPointer<QQuickTextDocument> m_document;
    QVariant m_segment;
    bool m_numbered = false;
    int m_digits = 1;
    QString m_leaf;
    QFont m_font;
    QColor m_text, m_number, m_sign, m_red, m_green;
    QVariantList m_findSegments;
    QStringList m_kinds;
    int m_lineCount = 0;
    bool m_scheduled = false;
};
