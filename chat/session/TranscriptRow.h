#pragma once

#include "chat/session/TranscriptItem.h"

#include <QList>
#include <QMap>
#include <QString>


// Consecutive agent work (thoughts, tool calls, agent warnings) shown as one folded row. Items
// are only ever appended, so the first item, and with it the id, never changes.
struct WorkStretch {
    QList<TranscriptItem> items;

    // The first item's id; "work" for an empty stretch.
    QString id() const;

    bool operator==(const WorkStretch &) const = default;
};

// One row of the transcript list: an item on its own, or a work stretch of two or more items.
// A row is one pointer, as an item is: a work stretch is stored like an item's record, shared by
// the row's copies and copied before a change when shared.
class TranscriptRow {
public:
    static TranscriptRow item(TranscriptItem item) { return TranscriptRow(std::move(item)); }
    static TranscriptRow work(WorkStretch stretch)
    {
        TranscriptItem value;
        value.m_box = TranscriptItem::make(std::move(stretch));
        return TranscriptRow(std::move(value));
    }

    const TranscriptItem *itemValue() const { return isWork() ? nullptr : &m_value; }
    TranscriptItem *itemValue() { return isWork() ? nullptr : &m_value; }
    const WorkStretch *stretch() const { return isWork() ? &box()->value : nullptr; }
    // The stretch for changing, copied first when another row shares it.
    WorkStretch *stretch();
    bool isWork() const { return m_value.m_box && m_value.m_box->kind == TranscriptItem::stretchKind; }

    // For an item row the item's id; for a work row the stretch's id.
    QString id() const;

    bool operator==(const TranscriptRow &other) const { return m_value == other.m_value; }

private:
    using StretchBox = TranscriptItem::Box<WorkStretch>;
    explicit TranscriptRow(TranscriptItem value) : m_value(std::move(value)) {}
    const StretchBox *box() const { return static_cast<const StretchBox *>(m_value.m_box); }
    TranscriptItem m_value;
};

Q_DECLARE_TYPEINFO(TranscriptRow, Q_RELOCATABLE_TYPE);

// The texts of a turn's agent replies, kept as the items keep them, and the turns of a row list
// by the id of each turn's last reply.
using TurnReplies = QList<PackedText>;
using TurnTexts = QMap<QString, TurnReplies>;

size_t qHash(const WorkStretch &stretch, size_t seed = 0) noexcept;
size_t qHash(const TranscriptRow &row, size_t seed = 0) noexcept;
