#pragma once

// Fills a text edit's document with a run of a reply's attributed text: fonts, weights, italics,
// code spans, struck-through text, colours, links and paragraph spacing, resolved for the
// appearance. Inline symbols are drawn as their plain-text fallback.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariant>
#include <QtQml/qqmlregistration.h>


class ReplyTextDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY changed)
    // An AttributedText.
    Q_PROPERTY(QVariant run READ run WRITE setRun NOTIFY changed)
    Q_PROPERTY(bool dark MEMBER m_dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor textColor MEMBER m_text WRITE setTextColor NOTIFY changed)
    Q_PROPERTY(QColor secondaryColor MEMBER m_secondary WRITE setSecondaryColor NOTIFY changed)
    Q_PROPERTY(QColor linkColor MEMBER m_link WRITE setLinkColor NOTIFY changed)
    Q_PROPERTY(QColor accentColor MEMBER m_accent WRITE setAccentColor NOTIFY changed)

public:
    explicit ReplyTextDocument(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QVariant run() const { return m_run; }
    void setRun(const QVariant &run);
    void setDark(bool dark);
    void setTextColor(const QColor &c);
    void setSecondaryColor(const QColor &c);
    void setLinkColor(const QColor &c);
    void setAccentColor(const QColor &c);

Q_SIGNALS:
    void changed();

private:
    void schedule();
    void build();

    QPointer<QQuickTextDocument> m_document;
    QVariant m_run;
    bool m_dark = false;
    QColor m_text, m_secondary, m_link, m_accent;
    bool m_scheduled = false;
};
