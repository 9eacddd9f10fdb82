/*
 * Turns a stretch and its live flag into the plain values a view binds to. Both setters store
 * their input, announce it and run rebuild(), which works out every derived value again and emits
 * changed() once, after all of them are in place.
 */
#include "chat/transcript/views/WorkStretchData.h"

#include "chat/session/TranscriptRow.h"
#include "chat/transcript/TranscriptRowList.h"
#include "chat/transcript/WorkStretchHeader.h"
#include "chat/transcript/WorkStretchTexts.h"
#include "chat/transcript/views/ValueRefs.h"

WorkStretchData::WorkStretchData(QObject *parent) : QObject(parent), m_steps(new TranscriptRowList(this)) {}

void WorkStretchData::setStretch(const QVariant &stretch)
{
    // Not compared with the old value, so each assignment rebuilds.
    m_stretch = stretch;
    Q_EMIT stretchChanged();
    rebuild();
}

void WorkStretchData::setLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    Q_EMIT stretchChanged();
    rebuild();
}

QString WorkStretchData::hint(bool open) const
{
    return workStretchHint(open);
}

void WorkStretchData::rebuild()
{
    const WorkStretch *stretch = valueIn<WorkStretch>(m_stretch);
    const WorkStretch empty;
    // A variant of another type, or an unset one, is shown as an empty stretch, which replaces the
    // values of the stretch before it.
    if (!stretch)
        stretch = &empty;
    const WorkStretchHeader header = workStretchHeader(*stretch, m_live);
    m_id = stretch->id();
    m_header = header.text;
    m_tail = header.failureTail;
    m_duration = header.duration.value_or(QString());
    m_images.clear();
    for (const ChatPicture &picture : ::images(*stretch))
        m_images.append(QVariant::fromValue(picture));
    m_itemIds.clear();
    QList<TranscriptRow> rows;
    for (const TranscriptItem &item : stretch->items) {
        rows.append(TranscriptRow::item(item));
        m_itemIds.append(item.id());
    }
    // The list object stays the same for the life of this one; only its rows are replaced.
    m_steps->setRows(rows, {}, {}, false);
    Q_EMIT changed();
}
