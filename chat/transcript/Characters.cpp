/*
 * Counts grapheme clusters, searching for boundaries only when a cluster could span several code
 * units.
 */
#include "chat/transcript/Characters.h"

#include <QTextBoundaryFinder>

qsizetype characterCount(QStringView text)
{
    bool simple = true;
    for (const QChar c : text) {
        // Below U+0300 only CR LF joins two units into one cluster.
        if (c.unicode() >= 0x300 || c == u'\r') {
            simple = false;
            break;
        }
    }
    if (simple)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}
