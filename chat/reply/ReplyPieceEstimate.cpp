/*
 * Guesses a piece's height by arithmetic alone, without laying out text. A name from the view goes
 * through kindNamed() to a kind, and height() turns that kind's count of characters, lines or rows
 * into points. Runs of text and plain slices share wrappedLines(), with different character widths
 * and line heights. Nothing is kept between calls.
 */
#include "chat/reply/ReplyPieceEstimate.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// Lines of wrapped text: each paragraph's lines, a paragraph's last line on average half full.
double wrappedLines(qsizetype characters, qsizetype breaks, double width, double characterWidth)
{
    // At least 8 characters a line, so a zero or negative width can't lead to a division by zero.
    const double perLine = std::max(8.0, std::max(0.0, width) / characterWidth);
    const double paragraphs = double(std::max<qsizetype>(0, breaks)) + 1;
    // With 400 characters, one break and 50 characters a line: 400 / 50 + 2 * 0.5 = 9 lines. The
    // maximum keeps at least one line for each paragraph.
    return std::max(paragraphs, double(std::max<qsizetype>(0, characters)) / perLine + paragraphs * 0.5);
}

} // namespace

double ReplyPieceEstimate::height(Kind kind, qsizetype size, qsizetype breaks, double width, double bodySize)
{
    const double body = bodySize > 0 ? bodySize : 13;
    const double code = body * 0.92;
    switch (kind) {
    case Kind::text: {
        // Paragraphs are spaced by about half a line of the body.
        const double lines = wrappedLines(size, breaks, width, body * 0.5);
        return std::ceil(lines * body * 1.45 + double(std::max<qsizetype>(0, breaks)) * body * 0.5);
    }
    case Kind::code: {
        // The header, then the lines between the text's paddings.
        const double lines = double(std::clamp<qsizetype>(size, 1, codeLineLimit));
        // At body 13 the code size is 11.96, so 10 lines give 36 + 161.46 + 12, rounded up to 210.
        return std::ceil(36 + lines * code * 1.35 + 12);
    }
    case Kind::table:
        return std::ceil(double(std::max<qsizetype>(1, size)) * (body * 1.45 + 9) + 10);
    case Kind::rule:
        return 9;
    case Kind::cards:
        return 56;
    case Kind::plain:
        return std::ceil(wrappedLines(size, breaks, width, code * 0.6) * code * 1.35);
    }
    return 0;
}

ReplyPieceEstimate::Kind ReplyPieceEstimate::kindNamed(const QString &name)
{
    if (name == QLatin1String("text"))
        return Kind::text;
    if (name == QLatin1String("code"))
        return Kind::code;
    if (name == QLatin1String("table"))
        return Kind::table;
    if (name == QLatin1String("cards"))
        return Kind::cards;
    if (name == QLatin1String("plain"))
        return Kind::plain;
    return Kind::rule;
}
