/*
 * Joins the run's segments in order into one text, built anew at each call.
 */
#include "chat/reply/ReplyRun.h"

AttributedText ReplyRun::text() const
{
    AttributedText out;
    for (qsizetype i = 0; i < segments.size(); ++i)
        out.append(segments.at(i));
    return out;
}
