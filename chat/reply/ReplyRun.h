#pragma once

#include "chat/reply/SegmentedList.h"
#include "chat/transcript/AttributedText.h"

#include <QString>

// One run of native reply text, drawn by one text view: the text of consecutive paragraphs,
// possibly from several chunks of the reply, with where each chunk's text begins. The text is
// kept as the pieces it was built from (one per chunk) in a shared list, so that the run of a
// reply growing at its end shares everything before its last chunk with the run built before;
// text() joins the pieces.
struct ReplyRun {
    struct ChunkRecord {
        QString source;     // the chunk's Markdown
        qsizetype location; // where its text begins in the run's text (UTF-16 code units)
        bool operator==(const ChunkRecord &) const = default;
    };

    QString id;
    double size = 14;
    bool dark = false;
    SegmentedList<AttributedText> segments;
    SegmentedList<ChunkRecord> chunks;
    qsizetype length = 0; // of the whole text

    AttributedText text() const;

    bool operator==(const ReplyRun &) const = default;
};
