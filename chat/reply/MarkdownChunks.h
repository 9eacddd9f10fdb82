#pragma once

#include "chat/reply/SegmentedList.h"

#include <QString>
#include <QStringList>

// The chunks of a reply's Markdown in order, with where each begins in the reply's text, in
// shared segments: the next version of a streaming reply shares every chunk before its last with
// the version before, the very same strings.
class MarkdownChunks {
public:
    qsizetype size() const { return m_texts.size(); }
    bool isEmpty() const { return m_texts.isEmpty(); }
    const QString &at(qsizetype index) const { return m_texts.at(index); }
    // Where the chunk begins in the text it was cut from.
    qsizetype start(qsizetype index) const { return m_starts.at(index); }

    void append(QString chunk, qsizetype start)
    {
        m_texts.append(std::move(chunk));
        m_starts.append(start);
    }
    MarkdownChunks first(qsizetype count) const
    {
        MarkdownChunks out;
        out.m_texts = m_texts.first(count);
        out.m_starts = m_starts.first(count);
        return out;
    }
    QStringList toList() const { return m_texts.toList(); }

    // How many leading chunks are the very same strings in both (not only equal texts).
    qsizetype sharedLeading(const MarkdownChunks &other) const
    {
        return m_texts.sharedLeading(other.m_texts, [](const QString &a, const QString &b) {
            return a.size() == b.size() && a.constData() == b.constData();
        });
    }

    bool operator==(const MarkdownChunks &) const = default;

private:
    SegmentedList<QString> m_texts;
    SegmentedList<qsizetype> m_starts;
};
