/*
 * Splits a reply's Markdown into chunks through the cache, and emits chunksChanged only when the
 * new list differs from the last.
 */
#include "chat/transcript/views/MarkdownChunkList.h"

#include "chat/reply/MarkdownCache.h"
#include "chat/reply/MarkdownText.h"

void MarkdownChunkList::setText(const QVariant &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    QStringList chunks = MarkdownCache::chunks(MarkdownText::from(text));
    if (chunks == m_chunks)
        return;
    m_chunks = std::move(chunks);
    Q_EMIT chunksChanged();
}
