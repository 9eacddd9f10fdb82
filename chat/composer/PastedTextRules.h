#pragma once

// The rules of long pasted texts: when a text counts as long, its lines, its chip texts and how a
// long insertion is cut out of a change of the composer's text.

#include "chat/session/ComposerAttachments.h"

#include <QLocale>
#include <QString>

#include <optional>

class PastedTextRules {
public:
    // A text is long from this many UTF-8 bytes, or from this many lines.
    static constexpr qint64 longBytes = 2000;
    static constexpr qint64 longLines = 40;
    // A change is looked at for a long insertion only when the text grew by at least this many bytes.
    static constexpr qint64 minimumGrowth = 40;
    static constexpr int previewLength = 120;

    struct Extracted {
        QString inserted;
        QString remaining;
        bool operator==(const Extracted &) const = default;
    };

    // 0 for an empty text; else 1 plus its line feeds, a final line feed not counting.
    static qint64 lineCount(const QString &text);
    static bool isLong(const QString &text);
    // The long stretch a change inserted, and the new text without it; none when the change
    // inserted no long text.
    static std::optional<Extracted> extractLongPaste(const QString &oldText, const QString &newText);
    // A new chip for the text.
    static PastedText make(const QString &text);
    // The text up to its first line break, at most 120 characters.
    static QString preview(const QString &text);
    // "2 KB · 40 lines".
    static QString summary(const PastedText &paste, const QLocale &locale = QLocale());
};
