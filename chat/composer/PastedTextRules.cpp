/*
 * Works out whether a pasted text is long, cuts a long insertion out of a text change, and builds
 * the chip texts. The functions keep no state. Both extractLongPaste and isLong measure UTF-8
 * bytes, not characters, and make stores the line count and byte size that summary later shows.
 */
#include "chat/composer/PastedTextRules.h"

#include "core/LocaleText.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

namespace {
bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool isLineBreak(QChar c)
{
    // 0x0A to 0x0D covers line feed, vertical tab, form feed and carriage return. This set is
    // wider than the plain line feed that lineCount counts.
    const auto u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}
} // namespace

qint64 PastedTextRules::lineCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QByteArray bytes = text.toUtf8();
    // "a\nb\n" gives 1 + 2 = 3, less one for the final line feed, so 2 lines.
    qint64 lines = 1 + bytes.count('\n');
    if (bytes.endsWith('\n'))
        --lines;
    return std::max<qint64>(lines, 1);
}

bool PastedTextRules::isLong(const QString &text)
{
    // Bytes make dense scripts count sooner: 700 characters of three bytes each are 2100 bytes, so
    // long.
    return text.toUtf8().size() >= longBytes || lineCount(text) >= longLines;
}

std::optional<PastedTextRules::Extracted> PastedTextRules::extractLongPaste(const QString &oldText, const QString &newText)
{
    const QByteArray before = oldText.toUtf8();
    const QByteArray after = newText.toUtf8();
    if (after.size() < before.size() + minimumGrowth)
        return std::nullopt;
    qsizetype p = 0;
    // The growth check above makes after longer than before, so p stays in range for both.
    while (p < before.size() && before.at(p) == after.at(p))
        ++p;
    // Two characters can share their first bytes, as é (C3 A9) and è (C3 A8) do. Stepping back to
    // the lead byte keeps the cut from splitting one.
    while (p > 0 && p < after.size() && isContinuation(after.at(p)))
        --p;
    qsizetype oldEnd = before.size();
    qsizetype newEnd = after.size();
    // Stopping at p keeps the common end from overlapping the common start when the pasted text
    // repeats its surroundings. Old bytes left between the two, such as a replaced selection,
    // appear in neither result.
    while (oldEnd > p && newEnd > p && before.at(oldEnd - 1) == after.at(newEnd - 1)) {
        --oldEnd;
        --newEnd;
    }
    qsizetype e = newEnd;
    while (e < after.size() && isContinuation(after.at(e)))
        ++e;
    const QString inserted = QString::fromUtf8(after.mid(p, e - p));
    if (!isLong(inserted))
        return std::nullopt;
    return Extracted{inserted, QString::fromUtf8(after.left(p) + after.mid(e))};
}

PastedText PastedTextRules::make(const QString &text)
{
    return PastedText{QUuid::createUuid(), text, lineCount(text), text.toUtf8().size()};
}

QString PastedTextRules::preview(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && !isLineBreak(text.at(end)))
        ++end;
    const QString line = text.left(end);
    // Cut at a character boundary: 120 characters as a person counts them.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int characters = 0;
    qsizetype position = 0;
    while (characters < previewLength) {
        // A negative boundary means the line ended before the limit, so it is returned whole; an
        // empty line ends here at once.
        const auto next = finder.toNextBoundary();
        if (next < 0)
            return line;
        position = next;
        ++characters;
    }
    return line.left(position);
}

QString PastedTextRules::summary(const PastedText &paste, const QLocale &locale)
{
    const QString unit = paste.lines == 1 ? QCoreApplication::translate("PastedText", "line")
                                          : QCoreApplication::translate("PastedText", "lines");
    return LocaleText::byteCount(paste.size, locale) + QStringLiteral(" \u00B7 ") + LocaleText::groupedNumber(paste.lines, locale)
        + u' ' + unit;
}
