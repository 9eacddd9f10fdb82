#pragma once

#include "chat/reply/MarkdownTable.h"
#include "chat/reply/ReplyRun.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

// One laid-out piece of an agent reply, stacked from top to bottom by the reply view: a run of
// text, a fenced code block, a table, a thematic break or a strip of file cards, with the key of
// its block, its host (the list item that holds it), the space above it and its leading inset.
// Past the rich text of a very long reply, slices of its plain text.
// Pieces are immutable and shared: copying one, or a list of them, is cheap.
class ReplyPiece {
public:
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
    // A slice of a very long reply's text past what is drawn as rich text, as it is written.
    struct Plain {
        QString text;
        // The line ends in the text (its height is estimated from them before it is drawn).
        qsizetype breaks = 0;
        bool operator==(const Plain &) const = default;
    };
    using Kind = std::variant<Text, Code, Table, Rule, Cards, Plain>;

    ReplyPiece(Kind kind, QString key, QString host, double gap, double indent)
        : d(std::make_shared<const Data>(Data{std::move(kind), std::move(key), std::move(host), gap, indent}))
    {}

    const Kind &kind() const { return d->kind; }
    const QString &key() const { return d->key; }
    const QString &host() const { return d->host; }
    double gap() const { return d->gap; }
    double indent() const { return d->indent; }

    // "text-", "code-", "table-", "rule-", "cards-" or "plain-" followed by the key.
    QString id() const;

    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&d->kind);
    }

    bool operator==(const ReplyPiece &other) const { return d == other.d || *d == *other.d; }

private:
    struct Data {
        Kind kind;
        QString key;
        QString host;
        double gap = 0;
        double indent = 0;
        bool operator==(const Data &) const = default;
    };
    std::shared_ptr<const Data> d;
};
