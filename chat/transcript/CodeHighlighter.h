#pragma once

#include "chat/transcript/AttributedText.h"
#include "chat/transcript/TextAttributes.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <utility>

// The keyword highlighter of source files shown as documents: a language picked by file name,
// one left-to-right scan into comments, strings, numbers and keywords, and lines of text whose
// tokens carry a colour for the light or dark appearance. The languages are records of keyword
// sets and comment and string markers; nothing outside these tables decides a colour.
class CodeHighlighter {
public:
    enum class Token { keyword, string, comment, number };

    // A token: `length` UTF-16 code units from `start`. Tokens never overlap and come in text order.
    struct TokenRange {
        qsizetype start = 0;
        qsizetype length = 0;
        Token kind = Token::keyword;

        bool operator==(const TokenRange &) const = default;
    };

    struct Language {
        QString name;
        QSet<QString> keywords;
        QStringList lineComment;
        std::optional<std::pair<QString, QString>> blockComment;
        QSet<QChar> quotes;
        QStringList blockStrings;

        // The language of this name ("swift", "c", "shell", …), or none.
        static std::optional<Language> named(const std::optional<QString> &name);

        // Keywords prepared for look-ups without allocating; shared by copies.
        struct Lookup;
        std::shared_ptr<const Lookup> lookup;
    };

    CodeHighlighter() = delete;

    // The language name for a file name ("Makefile" → "make", "a.tsx" → "javascript"), or none.
    static std::optional<QString> language(const QString &fileName);
    static QList<TokenRange> tokens(QStringView text, const Language &language);
    static Rgba color(Token kind, bool dark);
    // One attributed line per line of the text (a CR before a line feed belongs to no line);
    // texts over 400,000 characters and unknown languages come back uncoloured.
    static QList<AttributedText> highlight(const QString &text, const std::optional<QString> &language, bool dark);

    static constexpr qsizetype maxHighlighted = 400000;
};
