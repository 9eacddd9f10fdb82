#pragma once

// The replies of a finished turn as the transcript's row list hands them to its views: shared with
// the session's turns, so that reading a row copies no text; the texts are decoded only when the
// turn is copied. Converts to a QStringList.

#include "chat/session/TranscriptRow.h"

#include <QMetaType>
#include <QStringList>

struct TurnRepliesValue {
    TurnReplies replies;

    QStringList texts() const
    {
        QStringList out;
        out.reserve(replies.size());
        for (const PackedText &text : replies)
            out.append(text.toString());
        return out;
    }
    // Lets a QVariant of one convert to a QStringList; done once, by the row list.
    static void registerConversion();
};

Q_DECLARE_METATYPE(TurnRepliesValue)
