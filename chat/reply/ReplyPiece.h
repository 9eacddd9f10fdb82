#pragma once

#include "chat/reply/MarkdownTable.h"
#include "chat/reply/ReplyRun.h"

#include <QString>

#include <optional>
#include <variant>

// One laid-out piece of an agent reply, stacked from top to bottom by the reply view: a run of
// text, a fenced code block, a table, a thematic break or a strip of file cards, with the key of
// its block, its host (the list item that holds it), the space above it and its leading inset.
struct ReplyPiece {
    struct Text {
        ReplyRun run;
        bool operator==(const Text &) const = default;
    };
    struct Code {
        std::optional<QString> language;
        QString text;
        bool operator==(const Code &) const = default;
    };
    struct Table {
        MarkdownTable table;
        bool operator==(const Table &) const = default;
    };
    struct Rule {
        bool operator==(const Rule &) const = default;
    };
    struct Cards {
        bool operator==(const Cards &) const = default;
    };
    using Kind = std::variant<Text, Code, Table, Rule, Cards>;

    Kind kind;
    QString key;
    QString host;
    double gap = 0;
    double indent = 0;

    // "text-", "code-", "table-", "rule-" or "cards-" followed by the key.
    QString id() const;

    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&kind);
    }

    bool operator==(const ReplyPiece &) const = default;
};
