#pragma once

// Fills a text edit's document with a plain text a slice of lines at a time: a long text would
// otherwise be laid out whole in one turn of the event loop when its view is made. A view being
// made gets its text from the next turn on (once its text edit is complete), a slice a turn; a
// text set later gets its first slice at once. A text that grows keeps what is in and only adds
// its new end.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

class PlainTextFill : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Part of the text is still to go in.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

public:
    // The characters a turn adds, at least: up to the end of the line they reach.
    static constexpr qsizetype charactersPerTurn = 4096;

    explicit PlainTextFill(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool pending() const { return m_document && m_filled < m_text.size(); }

    // Made in QML, the text first goes in once the text edit is complete: its font, width and
    // completion would each lay out again what it holds.
    void classBegin() override { m_completing = true; }
    void componentComplete() override;

Q_SIGNALS:
    void documentChanged();
    void textChanged();
    void pendingChanged();

private:
    // Starts over when the document holds something other than the head of the text.
    void refill();
    // Adds the next slice (in place of what the document holds when `replaces`), and asks for
    // the turn after when more is left.
    void fillSlice(bool replaces = false);

    QPointer<QQuickTextDocument> m_document;
    QString m_text;
    // How much of the text the document holds.
    qsizetype m_filled = 0;
    bool m_due = false;
    bool m_completing = false;
};
