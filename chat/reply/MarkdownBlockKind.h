#pragma once

#include "chat/reply/MarkdownTable.h"
#include "chat/transcript/AttributedText.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// One block of a parsed Markdown reply (paragraph, heading, list, quote, code, table or rule),
// with the items of lists. Inline text keeps the Markdown marks, links and the code-span
// background; blocks nest to any depth.

class MarkdownBlockKind;

struct MarkdownListItem {
    int ordinal = 1;
    // Absent for an ordinary item; false for "[ ] ", true for "[x] " or "[X] ".
    std::optional<bool> checked;
    QList<MarkdownBlockKind> blocks;

    bool operator==(const MarkdownListItem &other) const;
};

class MarkdownBlockKind {
public:
    struct Paragraph {
        AttributedText text;
        bool operator==(const Paragraph &) const = default;
    };
    struct Heading {
        int level = 1;
        AttributedText text;
        bool operator==(const Heading &) const = default;
    };
    struct List {
        bool ordered = false;
        QList<MarkdownListItem> items;
        bool operator==(const List &) const = default;
    };
    struct Quote {
        QList<MarkdownBlockKind> blocks;
        // Defined below, where the blocks' type is complete: clang cannot default it here.
        bool operator==(const Quote &other) const;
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
    using Value = std::variant<Paragraph, Heading, List, Quote, Code, Table, Rule>;

    MarkdownBlockKind(Paragraph value) : m_value(std::move(value)) {}
    MarkdownBlockKind(Heading value) : m_value(std::move(value)) {}
    MarkdownBlockKind(List value) : m_value(std::move(value)) {}
    MarkdownBlockKind(Quote value) : m_value(std::move(value)) {}
    MarkdownBlockKind(Code value) : m_value(std::move(value)) {}
    MarkdownBlockKind(Table value) : m_value(std::move(value)) {}
    MarkdownBlockKind(Rule value) : m_value(std::move(value)) {}

    const Value &value() const { return m_value; }
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&m_value);
    }

    bool operator==(const MarkdownBlockKind &other) const { return m_value == other.m_value; }

private:
    Value m_value;
};

inline bool MarkdownBlockKind::Quote::operator==(const Quote &other) const
{
    return blocks == other.blocks;
}

inline bool MarkdownListItem::operator==(const MarkdownListItem &other) const
{
    return ordinal == other.ordinal && checked == other.checked && blocks == other.blocks;
}

size_t qHash(const MarkdownListItem &item, size_t seed = 0) noexcept;
size_t qHash(const MarkdownBlockKind &block, size_t seed = 0) noexcept;
// About how many bytes the blocks hold, for the caches' byte limits.
qsizetype approximateBytes(const QList<MarkdownBlockKind> &blocks);
