/*
 * Cleans a name in one pass over whole code points, then repairs its ends and replaces a result
 * that can't name a file.
 */
#include "core/SafeFileName.h"

#include <QList>

namespace {

bool directionMark(char32_t c)
{
    return c == 0x200e || c == 0x200f || c == 0x061c || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

bool breaksOrControls(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == u'/' || c == u'\\';
}

} // namespace

QString safeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        if (directionMark(c))
            continue;
        if (breaksOrControls(c))
            out += QLatin1Char('_');
        else
            out += QString::fromUcs4(&c, 1);
    }
    // Trimmed before the dash loop, so a dash behind a space is caught too: " -rf" becomes "-rf",
    // then "_rf".
    out = out.trimmed();
    for (qsizetype i = 0; i < out.size() && out[i] == QLatin1Char('-'); ++i)
        out[i] = QLatin1Char('_');
    if (out.isEmpty() || out == QStringLiteral(".") || out == QStringLiteral(".."))
        return QStringLiteral("download");
    return out;
}
