#include "chat/transcript/views/PlainTextFill.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

PlainTextFill::PlainTextFill(QObject *parent) : QObject(parent) {}

void PlainTextFill::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    m_filled = 0;
    // The text is read-only: filling it needs no edit history.
    if (QTextDocument *doc = document ? document->textDocument() : nullptr)
        doc->setUndoRedoEnabled(false);
    Q_EMIT documentChanged();
    refill();
}

void PlainTextFill::setText(const QString &text)
{
    if (m_text == text)
        return;
    // What the document holds stays when the new text begins with it.
    const bool keeps = m_filled <= text.size() && QStringView(text).left(m_filled) == QStringView(m_text).left(m_filled);
    m_text = text;
    if (!keeps)
        m_filled = 0;
    Q_EMIT textChanged();
    refill();
}

void PlainTextFill::componentComplete()
{
    m_completing = false;
    // The text edit completes after this: its own completion lays out again what it holds, so
    // the text goes in on the next turn.
    if (m_due || !pending())
        return;
    m_due = true;
    QTimer::singleShot(0, this, [this] {
        m_due = false;
        refill();
    });
}

void PlainTextFill::refill()
{
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (!doc || m_completing)
        return;
    const bool was = pending();
    // Another text replaces what the document holds in the same edit as its first slice goes in:
    // clearing the document first would lay it out once more, empty (a view handed another code
    // block, as a list hands its rows on, took as long to clear its old text as to fill the new).
    const bool replaces = m_filled == 0 && !doc->isEmpty();
    if (replaces && m_text.isEmpty())
        doc->clear();
    fillSlice(replaces);
    if (pending() != was)
        Q_EMIT pendingChanged();
}

void PlainTextFill::fillSlice(bool replaces)
{
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (!doc || m_filled >= m_text.size())
        return;
    qsizetype end = std::min(m_text.size(), m_filled + charactersPerTurn);
    if (end < m_text.size()) {
        const qsizetype line = m_text.indexOf(u'\n', end);
        end = line < 0 ? m_text.size() : line + 1;
    }
    QTextCursor cursor(doc);
    if (replaces)
        cursor.select(QTextCursor::Document);
    else
        cursor.movePosition(QTextCursor::End);
    cursor.insertText(m_text.mid(m_filled, end - m_filled));
    m_filled = end;
    if (m_filled < m_text.size() && !m_due) {
        m_due = true;
        QTimer::singleShot(0, this, [this] {
            m_due = false;
            const bool was = pending();
            fillSlice();
            if (pending() != was)
                Q_EMIT pendingChanged();
        });
    }
}
