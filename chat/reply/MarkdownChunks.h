#pragma once

#include "chat/reply/SegmentedList.h"

#include <QString>
#include <QStringList>

// The chunks of a reply's Markdown in order, in shared segments: the next version of a streaming
// reply shares every chunk before its last with the version before, the very same strings.
class MarkdownChunks : public SegmentedList<QString> {
public:
    MarkdownChunks() = default;
    MarkdownChunks(SegmentedList<QString> list) : SegmentedList<QString>(std::move(list)) {}

    MarkdownChunks first(qsizetype count) const { return SegmentedList<QString>::first(count); }
    // How many leading chunks are the very same strings in both (not only equal texts).
    qsizetype sharedLeading(const MarkdownChunks &other) const
    {
        return SegmentedList<QString>::sharedLeading(
            other, [](const QString &a, const QString &b) { return a.size() == b.size() && a.constData() == b.constData(); });
    }
};
