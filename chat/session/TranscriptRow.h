#pragma once

#include "chat/session/TranscriptItem.h"

#include <QList>
#include <QMap>
#include <QString>

#include <variant>

// Consecutive agent work (thoughts, tool calls, agent warnings) shown as one folded row. Items
// are only ever appended, so the first item, and with it the id, never changes.
struct WorkStretch {
    QList<TranscriptItem> items;

    // The first item's id; "work" for an empty stretch.
    QString id() const;

    bool operator==(const WorkStretch &) const = default;
};

// One row of the transcript list: an item on its own, or a work stretch of two or more items.
class TranscriptRow {
public:
    using Value = std::variant<TranscriptItem, WorkStretch>;

    static TranscriptRow item(TranscriptItem item) { return TranscriptRow(Value(std::in_place_index<0>, std::move(item))); }
    static TranscriptRow work(WorkStretch stretch) { return TranscriptRow(Value(std::in_place_index<1>, std::move(stretch))); }

    const Value &value() const { return m_value; }
    Value &value() { return m_value; }

    const TranscriptItem *itemValue() const { return std::get_if<TranscriptItem>(&m_value); }
    TranscriptItem *itemValue() { return std::get_if<TranscriptItem>(&m_value); }
    const WorkStretch *stretch() const { return std::get_if<WorkStretch>(&m_value); }
    WorkStretch *stretch() { return std::get_if<WorkStretch>(&m_value); }
    bool isWork() const { return m_value.index() == 1; }

    // For an item row the item's id; for a work row the stretch's id.
    QString id() const;

    bool operator==(const TranscriptRow &) const = default;

private:
    explicit TranscriptRow(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

// The texts of a turn's agent replies, kept as the items keep them, and the turns of a row list
// by the id of each turn's last reply.
using TurnReplies = QList<PackedText>;
using TurnTexts = QMap<QString, TurnReplies>;

size_t qHash(const WorkStretch &stretch, size_t seed = 0) noexcept;
size_t qHash(const TranscriptRow &row, size_t seed = 0) noexcept;
