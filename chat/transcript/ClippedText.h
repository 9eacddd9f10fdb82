#pragma once

#include <QHashFunctions>
#include <QString>

// A long text cut to a budget of lines and UTF-8 bytes before it is laid out, keeping its head or
// its tail, with how many lines it has and how many the cut left out.
struct ClippedText {
    enum class Keep { head, tail };

    QString shown;
    qint64 totalLines = 0;
    qint64 hiddenLines = 0;

    // Lines end at line feeds (a carriage return before one stays part of its line, so Windows
    // output counts its lines like any other); a text of n line feeds has n + 1 lines. The shown
    // text never takes more than `maxBytes` bytes; a single line over the budget is cut in the
    // middle of the line and marked with "…".
    static ClippedText clip(const QString &text, Keep keep, qint64 maxLines, qint64 maxBytes);

    bool operator==(const ClippedText &) const = default;
};

size_t qHash(const ClippedText &clipped, size_t seed = 0) noexcept;

// The text without a surrounding Markdown code fence: an opening line of three backticks (with
// its language) and a closing line of three backticks.
QString unfencedText(const QString &text);
