#pragma once

#include "chat/transcript/AttributedText.h"

#include <QList>
#include <QString>

// One run of native reply text, drawn by one text view: the text of consecutive paragraphs,
// possibly from several chunks of the reply, with where each chunk's text begins. The text is
// kept as the pieces it was built from (one per chunk), so that a reply growing at its end shares
// everything before its last chunk with the run built before; text() joins them.
struct ReplyRun {
    struct ChunkRecord {
        QString source;      // the chunk's Markdown
        qsizetype location;  // where its text begins in the run's text (UTF-16 code units)
        bool operator==(const ChunkRecord &) const = default;
    };

    QString id;
    double size = 14;
    bool dark = false;
    QList<AttributedText> segments;
    QList<ChunkRecord> chunks;

    AttributedText text() const;
    qsizetype length() const;

    bool operator==(const ReplyRun &) const = default;
};
