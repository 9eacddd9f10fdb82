// ItemPlaces: where each item of a chat's transcript stands, by the item's id.
#pragma once

#include "chat/session/TranscriptItem.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// For every item id, where the latest item under that id stands: its index among the items, the
// row that shows it (and its slot in a work row), and the seq of the event that appended it. An
// open table whose keys are the items' own ids holds each id's hash and item index (eight bytes a
// slot, no copy of an id); the rows and seqs lie in an array by item index beside it. Growing
// moves small slots without hashing the ids again, so a long chat pays no pause when the table
// doubles. Items and rows put in front move every stored place at once (the origins).
class ItemPlaces {
public:
    using Items = QList<TranscriptItem>;
    struct Place {
        int index = 0;
        int row = 0;
        std::optional<int> slot;
        qint64 seq = 0;
        bool operator==(const Place &) const = default;
    };

    // The place under the id; `items` are the items the places refer to.
    std::optional<Place> find(const QString &id, const Items &items) const;
    bool contains(const QString &id, const Items &items) const { return locate(id, hashOf(id), items) >= 0; }
    qsizetype size() const { return m_count; }

    // The item of `place.index` in `items` (the id's item) is the one under the id from now on.
    void insert(const QString &id, const Place &place, const Items &items);
    // The item under the id now shows in another row.
    void setRow(const QString &id, int row, std::optional<int> slot, const Items &items);
    void remove(const QString &id, const Items &items);
    // Every stored index moves by `by`: `by` items were put in front, or taken from the front
    // when negative (their ids removed first).
    void shiftItems(int by);
    // Every stored row moves by `by`.
    void shiftRows(int by) { m_rowOrigin -= by; }

    // Calls fn(id, place) for every id.
    template <typename Fn>
    void forEach(const Items &items, Fn fn) const
    {
        for (const Slot &slot : m_slots) {
            if (slot.index == empty)
                continue;
            const Place place = placeOf(slot);
            fn(items.at(place.index).id(), place);
        }
    }

private:
    static constexpr qint32 empty = -0x7fffffff - 1;
    struct Slot {
        quint32 hash = 0;
        qint32 index = empty; // stored with the origin: index + m_indexOrigin
    };
    // By stored index less m_indexOrigin, i.e. by the item's index.
    struct Spot {
        qint32 row = 0;   // row + m_rowOrigin
        qint32 slot = -1; // none below 0
        qint64 seq = 0;
    };
    static quint32 hashOf(const QString &id);
    qsizetype locate(const QString &id, quint32 hash, const Items &items) const;
    Place placeOf(const Slot &slot) const;
    Spot &spotOf(qint32 storedIndex);
    void grow();

    std::vector<Slot> m_slots;
    // A list, not a vector: a long one grows by moving its memory, without a pause to copy it.
    QList<Spot> m_spots;
    qsizetype m_count = 0;
    int m_indexOrigin = 0;
    int m_rowOrigin = 0;
};
