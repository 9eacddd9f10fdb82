#include "chat/transcript/WorkStretchHeader.h"

#include "chat/transcript/DurationTexts.h"
#include "chat/transcript/WorkStretchTexts.h"

#include <QStringList>

WorkStretchHeader workStretchHeader(const WorkStretch &stretch, bool live)
{
    WorkStretchHeader header;
    if (!live) {
        if (const auto seconds = duration(stretch))
            header.duration = durationText(*seconds);
    }
    if (live) {
        if (const auto now = nowText(stretch)) {
            header.text = *now;
            return header;
        }
    }
    header.text = summary(stretch);
    QStringList parts;
    if (const int failed = failedCount(stretch); failed > 0)
        parts << QStringLiteral("%1 failed").arg(failed);
    if (const int denied = deniedCount(stretch); denied > 0)
        parts << QStringLiteral("%1 denied").arg(denied);
    if (!parts.isEmpty())
        header.failureTail = QStringLiteral(" \u00b7 ") + parts.join(QStringLiteral(", "));
    return header;
}

QString workStretchHint(bool open)
{
    return open ? QStringLiteral("Hides the steps") : QStringLiteral("Shows each step");
}
