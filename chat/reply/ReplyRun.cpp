#include "chat/reply/ReplyRun.h"

AttributedText ReplyRun::text() const
{
    AttributedText out;
    for (const AttributedText &segment : segments)
        out.append(segment);
    return out;
}

qsizetype ReplyRun::length() const
{
    qsizetype total = 0;
    for (const AttributedText &segment : segments)
        total += segment.length();
    return total;
}
