/*
 * Presents a session's settled rows, followed by its live rows, as one flat list model. Each
 * session signal leads to refresh, which first lets follow take just the latest change and
 * otherwise has setRows compare everything. Both hand their new rows to apply, which turns them
 * into removals, insertions and changes in place; setRows resets the model when apply refuses.
 * Between refreshes m_settledCount marks where the live rows begin in m_entries, and m_followed
 * holds the serial of the last change taken, or nothing when the next refresh must take the rows
 * whole.
 */
#include "chat/transcript/TranscriptRowList.h"

#include "chat/session/SessionModel.h"
#include "chat/transcript/TurnRepliesValue.h"

#include <QHash>
#include <QVariant>

#include <algorithm>

TranscriptRowList::TranscriptRowList(QObject *parent) : QAbstractListModel(parent)
{
    TurnRepliesValue::registerConversion();
}

TranscriptRowList::~TranscriptRowList() = default;

SessionModel *TranscriptRowList::session() const
{
    return m_session;
}

void TranscriptRowList::setSession(SessionModel *session)
{
    if (m_session == session)
        return;
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_session = session;
    // Serials belong to one session. Kept over, the old number could match the new session's by
    // chance and its rows would be taken as already shown.
    m_followed.reset();
    if (session) {
        // Several of these signals may come for one change. The first refresh takes it, and the
        // later ones find the same serial and compare only the live rows.
        for (auto signal : {&SessionModel::settledRowsChanged, &SessionModel::liveRowsChanged, &SessionModel::settledTurnsChanged,
                            &SessionModel::infoChanged, &SessionModel::isCreatingChanged})
            m_connections << connect(session, signal, this, &TranscriptRowList::refresh);
    }
    refresh();
    Q_EMIT sessionChanged();
}

void TranscriptRowList::refresh()
{
    if (!m_session) {
        setRows({}, {}, {}, false);
        return;
    }
    if (follow())
        return;
    setRows(m_session->settledRows(), m_session->liveRows(), m_session->settledTurns(), m_session->isWorking());
    // Must come after setRows, which clears it.
    m_followed = m_session->settledChange().serial;
}

TranscriptRowList::Entry TranscriptRowList::settledEntry(const TranscriptRow &row, const TurnTexts &turns)
{
    // A stamp of 0 says that the row carries no turn. The stamp stands for the turn's texts, so a
    // change in them shows without keeping a copy in the entry.
    Entry entry{row, false, false, 0};
    if (const TurnReplies *turn = turnOf(entry, turns)) {
        // Any stamp of a turn is odd, so that no turn reads as none.
        size_t hash = qHash(turn->size());
        for (const PackedText &text : *turn)
            hash = text.formHash(hash);
        entry.turn = quint32(hash) | 1u;
    }
    return entry;
}

const TurnReplies *TranscriptRowList::turnOf(const Entry &entry, const TurnTexts &turns)
{
    if (entry.inLiveTurn)
        return nullptr;
    const TranscriptItem *item = entry.row.itemValue();
    if (!item || !item->is<AgentMessageItem>())
        return nullptr;
    const auto turn = turns.constFind(item->id());
    // Points into `turns`, so it holds only as long as that container is unchanged.
    return turn != turns.constEnd() ? &*turn : nullptr;
}

QList<TranscriptRowList::Entry> TranscriptRowList::liveEntries(const QList<TranscriptRow> &live, bool working) const
{
    QList<Entry> entries;
    entries.reserve(live.size());
    // Only the last live row can be live, and only while the session works: three rows give false,
    // false, true.
    for (qsizetype i = 0; i < live.size(); ++i)
        entries.append(Entry{live[i], true, working && i == live.size() - 1});
    return entries;
}

void TranscriptRowList::setRows(const QList<TranscriptRow> &settled, const QList<TranscriptRow> &live, const TurnTexts &turns,
                                bool working)
{
    m_followed.reset();
    // Turns given with a session are the session's, read from it when asked.
    m_turns = m_session ? TurnTexts() : turns;
    QList<Entry> entries;
    entries.reserve(settled.size() + live.size());
    for (const TranscriptRow &row : settled)
        entries.append(settledEntry(row, turns));
    entries.append(liveEntries(live, working));
    m_settledCount = settled.size();
    // The list is passed as a copy, so it is still whole for the reset below when apply refuses.
    if (apply(entries, 0, count()))
        return;
    // Rows never move, so kept rows in another order make a new list.
    const int before = count();
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    // The reset path has to report the count itself; apply does so on its own.
    if (count() != before)
        Q_EMIT countChanged();
}

bool TranscriptRowList::follow()
{
    const auto &change = m_session->settledChange();
    if (!m_followed)
        return false;
    // With 7 followed, serial 7 means that only live rows may differ and 8 is the next change. A
    // serial of 9, or a change marked whole, makes refresh take all rows.
    const bool next = change.serial == *m_followed + 1 && !change.whole;
    if (change.serial != *m_followed && !next)
        return false;
    const auto &settled = m_session->settledRows();
    const auto &live = m_session->liveRows();
    const bool working = m_session->isWorking();
    if (!next)
        return apply(liveEntries(live, working), m_settledCount, count());

    // Whatever fails below leaves the rows to be taken whole, which mends a half-taken change.
    m_followed.reset();
    const auto &turns = m_session->settledTurns();
    if (change.frontGone || change.frontAdded) {
        if (change.frontGone > m_settledCount || change.frontAdded > settled.size())
            return false;
        QList<Entry> front;
        front.reserve(change.frontAdded);
        for (int i = 0; i < change.frontAdded; ++i)
            front.append(settledEntry(settled[i], turns));
        // Only the entries that left the front are compared with the new ones, so the rest of the
        // list is not searched. With 2 gone and 5 added, the settled count grows by 3.
        if (!apply(std::move(front), 0, change.frontGone))
            return false;
        m_settledCount += change.frontAdded - change.frontGone;
    }
    for (const int row : change.edited) {
        // These row numbers count in the settled list as it stands after the front change, so that
        // step has to come first.
        if (row >= m_settledCount || row >= settled.size())
            return false;
        Entry entry = settledEntry(settled[row], turns);
        // Another id at this place means that the shown rows and the session's no longer line up.
        if (m_entries[row].id() != entry.id())
            return false;
        if (!(m_entries[row] == entry)) {
            m_entries[row] = std::move(entry);
            const QModelIndex changed = index(int(row));
            Q_EMIT dataChanged(changed, changed);
        }
    }
    if (change.grewFrom != m_settledCount || settled.size() < m_settledCount)
        return false;
    // Rows added at the end of the settled rows were live rows before, most of them: they are
    // compared with the live rows shown, and the live rows follow.
    QList<Entry> tail;
    tail.reserve(settled.size() - m_settledCount + live.size());
    for (auto i = m_settledCount; i < settled.size(); ++i)
        tail.append(settledEntry(settled[i], turns));
    // With 10 settled and 3 live rows shown, two rows settling give a tail of 2 settled and 1
    // live, compared with entries 10 to 12. The ids match, so the rows change in place and none is
    // removed or inserted.
    tail.append(liveEntries(live, working));
    if (!apply(std::move(tail), m_settledCount, count()))
        return false;
    m_settledCount = settled.size();
    // Turns told changed whose rows were not made again above.
    for (const QString &key : change.turns) {
        const auto at = m_session->state.rowOfItem().find(key);
        if (!at || at->slot || at->row >= m_settledCount)
            continue; // a row that went, or a live one
        const int row = at->row;
        if (m_entries[row].id() != key)
            return false;
        const Entry entry = settledEntry(settled[row], turns);
        // The row itself is left alone here; only a new stamp makes the view read the turn again.
        if (entry.turn != m_entries[row].turn) {
            m_entries[row].turn = entry.turn;
            const QModelIndex changed = index(row);
            Q_EMIT dataChanged(changed, changed);
        }
    }
    // Set only at the very end, so each early return above leaves it empty.
    m_followed = change.serial;
    return true;
}

// Makes the entries from `from` up to, but not including, `to` equal to the given list. Both
// refusals come before the first change, so a false result leaves the model as it was.
bool TranscriptRowList::apply(QList<Entry> entries, qsizetype from, qsizetype to)
{
    const int before = count();
    // The rows kept must stand in the new order (rows never move).
    QHash<QString, qsizetype> place;
    place.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        place.insert(entries[i].id(), i);
    // Equal ids share one place in the hash, so a smaller size reveals a duplicate.
    if (place.size() != entries.size())
        return false;
    qsizetype last = -1;
    for (qsizetype i = from; i < to; ++i) {
        const auto found = place.constFind(m_entries[i].id());
        if (found == place.constEnd())
            continue;
        // Shown A, B and wanted B, A: A stands at 1, then B at 0, which is not after it.
        if (*found <= last)
            return false;
        last = *found;
    }
    // Rows that are gone, in runs from the end.
    qsizetype end = to;
    // Going backwards keeps the indexes of the rows still to be checked valid. Shown A, B, C, D
    // and wanted A, D: B and C go as one run, 1 to 2, and `end` falls from 4 to 2.
    for (qsizetype i = to - 1; i >= from;) {
        if (place.contains(m_entries[i].id())) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > from && !place.contains(m_entries[first - 1].id()))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_entries.remove(first, i - first + 1);
        endRemoveRows();
        end -= i - first + 1;
        i = first - 1;
    }
    // New rows go in before the first kept row that follows them; kept rows that changed are
    // changed in place.
    qsizetype at = from;
    for (qsizetype i = 0; i < entries.size();) {
        // After the removals, the entries from `at` to `end` are all kept rows in their new order.
        // If the ids differ, the wanted row is therefore new.
        if (at < end && m_entries[at].id() == entries[i].id()) {
            // An equal row is taken all the same: the session's copy may hold its texts packed.
            const bool same = m_entries[at] == entries[i];
            m_entries[at] = std::move(entries[i]);
            if (!same) {
                const QModelIndex changed = index(int(at));
                Q_EMIT dataChanged(changed, changed);
            }
            ++at;
            ++i;
            continue;
        }
        qsizetype stop = i;
        // The run of new rows stops before the next kept row, or takes all the rest when none is
        // left. Shown A, D and wanted A, B, C, D: B and C go in together at 1, and D is then met
        // at 3.
        while (stop + 1 < entries.size() && (at >= end || m_entries[at].id() != entries[stop + 1].id()))
            ++stop;
        const qsizetype n = stop - i + 1;
        beginInsertRows({}, int(at), int(at + n - 1));
        m_entries.insert(at, n, entries[i]); // places, filled below
        // The real rows must be in place before endInsertRows, since views may read them as soon
        // as it is called.
        for (qsizetype j = 0; j < n; ++j)
            m_entries[at + j] = std::move(entries[i + j]);
        endInsertRows();
        at += n;
        end += n;
        i = stop + 1;
    }
    // Told once, after all steps; as many rows in as out gives no signal.
    if (count() != before)
        Q_EMIT countChanged();
    return true;
}

int TranscriptRowList::indexOf(const QString &rowID, int from) const
{
    for (qsizetype i = std::max(0, from); i < m_entries.size(); ++i)
        if (m_entries[i].id() == rowID)
            return int(i);
    return -1;
}

int TranscriptRowList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QString TranscriptRowList::kindName(const TranscriptItem &item)
{
    // Picked by the item's index, so the names must stand in the same order as the item's kinds,
    // with one for each.
    static const char *names[] = {"user",     "agent",    "thought", "tool",   "plan",
                                  "approval", "question", "goal",    "notice", "peerOut"};
    return QString::fromLatin1(names[item.index()]);
}

QVariant TranscriptRowList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Entry &entry = m_entries[index.row()];
    switch (role) {
    case RowIdRole:
        return entry.id();
    case KindRole: {
        if (const TranscriptItem *item = entry.row.itemValue())
            return kindName(*item);
        return QStringLiteral("work");
    }
    case ItemRole: {
        if (const TranscriptItem *item = entry.row.itemValue())
            return QVariant::fromValue(*item);
        return {};
    }
    case StretchRole: {
        if (const WorkStretch *stretch = entry.row.stretch())
            return QVariant::fromValue(*stretch);
        return {};
    }
    case InLiveTurnRole:
        return entry.inLiveTurn;
    case LiveRole:
        return entry.live;
    case TurnRole: {
        // The texts are looked up at each read, as the entry holds only their stamp.
        const TurnReplies *turn = turnOf(entry, m_session ? m_session->settledTurns() : m_turns);
        if (!turn)
            return {};
        // Shared, not copied: a row is read each time the list makes or hands on its view.
        return QVariant::fromValue(TurnRepliesValue{*turn});
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptRowList::roleNames() const
{
    // QML delegates read the roles by these names, so renaming one breaks them without a compile
    // error.
    return {{RowIdRole, "rowId"},           {KindRole, "kind"}, {ItemRole, "item"}, {StretchRole, "stretch"},
            {InLiveTurnRole, "inLiveTurn"}, {LiveRole, "live"}, {TurnRole, "turn"}};
}
