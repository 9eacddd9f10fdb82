#pragma once

#include "chat/reply/BoundedCache.h"
#include "chat/reply/MarkdownBlockKind.h"
#include "chat/reply/MarkdownChunks.h"

#include <QList>
#include <QString>
#include <QStringList>

// The process-wide caches through which every reader of a reply's blocks goes: a reply's text
// cut into chunks at its blank lines (never inside a code fence), and the parsed blocks of each
// chunk. A chunk is parsed once however often it is drawn, searched or copied; a reply that grows
// while it streams is cut again only from its last chunk on, and only that chunk is parsed anew.
class MarkdownCache {
public:
    MarkdownCache() = delete;

    static QStringList chunks(const QString &text);
    // The same chunks in shared segments, for readers that follow a streaming reply.
    static MarkdownChunks chunkSequence(const QString &text);
    static QList<MarkdownBlockKind> blocks(const QString &chunk);

    // The limits of the two caches: entries, and bytes held (keys and values). Like the reply
    // builder's, they hold what a few screens of replies show.
    static constexpr qsizetype chunkCountLimit = 100;
    static constexpr qsizetype chunkByteLimit = 1 * 1024 * 1024;
    static constexpr qsizetype blockCountLimit = 400;
    static constexpr qsizetype blockByteLimit = 2 * 1024 * 1024;
    // A list is cut into chunks of about this many items or characters, so that a list that keeps
    // growing is parsed again only from its last cut.
    static constexpr qsizetype listCutItems = 32;
    static constexpr qsizetype listCutLength = 4096;

    // For tests and measurements.
    static BoundedCache<QString, MarkdownChunks> &chunkCache();
    // Forgets every stored chunk list and parse, and the last texts cut.
    static void clear();
    static BoundedCache<QString, QList<MarkdownBlockKind>> &blockCache();
};

// The chunks of a Markdown text: a chunk ends at a blank line outside a code fence that is
// followed by a line starting in the first column. Trailing blank lines of a chunk are dropped,
// and chunks that are blank are left out. A long list (a chunk whose every line at the first
// column opens an item of one kind) is also cut before one of its items: the chunk before keeps
// its last line feed, which says that the list goes on in the next chunk.
QStringList splitMarkdownChunks(const QString &text);
