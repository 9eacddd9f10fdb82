/*
 * Colours a text document from one token list made over its whole text. A new document, language
 * or text rebuilds the list in retokenise(), which then has every block coloured again;
 * highlightBlock() only cuts the tokens to its block. Switching between dark and light keeps the
 * list and just recolours.
 */
#include "browser/documents/views/DocumentCodeHighlighter.h"

#include <QTextDocument>

#include <algorithm>

DocumentCodeHighlighter::DocumentCodeHighlighter(QObject *parent) : QSyntaxHighlighter(parent) {}

void DocumentCodeHighlighter::setQuickDocument(QQuickTextDocument *document)
{
    if (m_quickDocument == document)
        return;
    // Done while document() still gives the old one; otherwise its later changes would go on
    // triggering work here.
    if (QTextDocument *old = this->document())
        disconnect(old, &QTextDocument::contentsChanged, this, nullptr);
    m_quickDocument = document;
    setDocument(document ? document->textDocument() : nullptr);
    if (QTextDocument *now = this->document()) {
        // Tokens run across lines (comments, strings), so they are found over the whole text first.
        connect(now, &QTextDocument::contentsChanged, this, [this] {
            // Drops changes reported during recolouring, which would otherwise start the
            // tokenising again from within itself.
            if (!m_retokenising)
                retokenise();
        });
    }
    retokenise();
    Q_EMIT changed();
}

void DocumentCodeHighlighter::setLanguage(const QString &language)
{
    if (m_language == language)
        return;
    m_language = language;
    retokenise();
    Q_EMIT changed();
}

void DocumentCodeHighlighter::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    m_retokenising = true;
    rehighlight();
    m_retokenising = false;
    Q_EMIT changed();
}

void DocumentCodeHighlighter::retokenise()
{
    // Emptied first, so with no document, an unknown language or too long a text the recolouring
    // below runs without tokens and removes the old colours.
    m_tokens.clear();
    const QTextDocument *doc = document();
    const auto language = CodeHighlighter::Language::named(m_language.isEmpty() ? std::nullopt
                                                                                : std::optional<QString>(m_language));
    if (doc && language) {
        const QString text = doc->toPlainText();
        if (text.size() <= CodeHighlighter::maxHighlighted)
            m_tokens = CodeHighlighter::tokens(text, *language);
    }
    m_retokenising = true;
    rehighlight();
    m_retokenising = false;
}

void DocumentCodeHighlighter::highlightBlock(const QString &text)
{
    if (m_tokens.isEmpty())
        return;
    // A block's position counts one character for each line break before it, as toPlainText()
    // does, so it compares directly with token offsets.
    const qsizetype start = currentBlock().position();
    const qsizetype end = start + text.size();
    // Skips tokens that end at or before the block's start, which relies on the list being in text
    // order. A comment begun on an earlier line is still found: for a block at 10 to 15, a token
    // at 7 of length 6 is cut to 10 to 13 and colours the first 3 characters.
    auto it = std::lower_bound(m_tokens.cbegin(), m_tokens.cend(), start,
                               [](const CodeHighlighter::TokenRange &t, qsizetype at) { return t.start + t.length <= at; });
    for (; it != m_tokens.cend() && it->start < end; ++it) {
        const qsizetype from = std::max(it->start, start);
        const qsizetype to = std::min(it->start + it->length, end);
        const Rgba c = CodeHighlighter::color(it->kind, m_dark);
        setFormat(int(from - start), int(to - from),
                  QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
    }
}
