#pragma once

// What a document's bytes are shown as: rendered Markdown, highlighted text, a picture, an SVG, a
// PDF, or a can't-show screen (too large, or not something the app can show).

#include "browser/BrowserDocuments.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

struct DocumentContent {
    enum class Shown { markdown, text, image, svg, pdf, tooLarge, unsupported };

    Shown shown = Shown::unsupported;
    // markdown, text
    QString text;
    // text: the highlighter's language, none when it knows none
    std::optional<QString> language;
    // image
    QImage image;
    // svg, pdf: the file's bytes as they came
    QByteArray data;
    // tooLarge: the file's size in bytes
    quint64 size = 0;

    // Files strictly larger than this (decimal bytes) are never fetched.
    static constexpr quint64 sizeLimit = 20'000'000;
    // Text whose first this many bytes hold a zero byte is binary.
    static constexpr qsizetype binaryProbe = 8192;

    // Never fails: what cannot be shown becomes `unsupported`.
    static DocumentContent from(const QByteArray &data, const BrowserDocuments::Kind &kind);
    static DocumentContent tooLargeFile(quint64 size);
    // The numbers of a code listing's lines, one a line ("1\n2\n3"): empty text is one line, and a
    // text ending with a line feed has no further line after it.
    static QString lineNumbers(const QString &text);
};
