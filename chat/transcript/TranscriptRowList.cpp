#include "chat/transcript/TranscriptRowList.h"

#include "chat/session/SessionModel.h"

#include <QSet>
#include <QVariant>

TranscriptRowList::TranscriptRowList(QObject *parent) : QAbstractListModel(parent) {}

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
    if (session) {
        for (auto signal : {&SessionModel::settledRowsChanged, &SessionModel::liveRowsChanged,
                            &SessionModel::settledTurnsChanged, &SessionModel::infoChanged,
                            &SessionModel::isCreatingChanged})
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
    setRows(m_session->settledRows(), m_session->liveRows(), m_session->settledTurns(), m_session->isWorking());
}

void TranscriptRowList::setRows(const QList<TranscriptRow> &settled, const QList<TranscriptRow> &live,
                                const QMap<QString, QStringList> &turns, bool working)
{
    // While a reply streams only the live rows change: the settled ones, thousands in a long chat,
    // are then not gone through again.
    const bool settledSame = settled.size() == m_settled.size() && settled.constData() == m_settled.constData()
        && turns.isSharedWith(m_turns) && m_entries.size() >= settled.size();
    if (settledSame && applyLive(live, working))
        return;
    QList<Entry> entries;
    entries.reserve(settled.size() + live.size());
    for (const TranscriptRow &row : settled) {
        Entry entry{row.id(), row, false, false, std::nullopt};
        if (const TranscriptItem *item = row.itemValue(); item && item->is<AgentMessageItem>()) {
            const auto turn = turns.constFind(entry.id);
            if (turn != turns.constEnd())
                entry.turn = *turn;
        }
        entries.append(std::move(entry));
    }
    for (qsizetype i = 0; i < live.size(); ++i)
        entries.append(Entry{live[i].id(), live[i], true, working && i == live.size() - 1, std::nullopt});
    m_settled = settled;
    m_turns = turns;
    m_settledIds.reset();
    if (apply(entries, 0))
        return;
    // Rows never move, so kept rows in another order make a new list.
    const int before = count();
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

bool TranscriptRowList::applyLive(const QList<TranscriptRow> &live, bool working)
{
    const qsizetype from = m_settled.size();
    if (!m_settledIds) {
        QSet<QString> ids;
        ids.reserve(from);
        for (qsizetype i = 0; i < from; ++i)
            ids.insert(m_entries[i].id);
        m_settledIds = std::move(ids);
    }
    QList<Entry> entries;
    entries.reserve(live.size());
    for (qsizetype i = 0; i < live.size(); ++i) {
        Entry entry{live[i].id(), live[i], true, working && i == live.size() - 1, std::nullopt};
        if (m_settledIds->contains(entry.id))
            return false;
        entries.append(std::move(entry));
    }
    return apply(std::move(entries), from);
}

bool TranscriptRowList::apply(QList<Entry> entries, qsizetype from)
{
    const int before = count();
    // The rows kept must stand in the new order (rows never move).
    QHash<QString, qsizetype> place;
    place.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        place.insert(entries[i].id, i);
    if (place.size() != entries.size())
        return false;
    qsizetype last = -1;
    for (qsizetype i = from; i < m_entries.size(); ++i) {
        const auto found = place.constFind(m_entries[i].id);
        if (found == place.constEnd())
            continue;
        if (*found <= last)
            return false;
        last = *found;
    }
    // Rows that are gone, in runs from the end.
    for (qsizetype i = m_entries.size() - 1; i >= from;) {
        if (place.contains(m_entries[i].id)) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > from && !place.contains(m_entries[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_entries.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    // New rows go in before the first kept row that follows them; kept rows that changed are
    // changed in place.
    qsizetype at = from;
    for (qsizetype i = 0; i < entries.size();) {
        if (at < m_entries.size() && m_entries[at].id == entries[i].id) {
            if (!(m_entries[at] == entries[i])) {
                m_entries[at] = entries[i];
                const QModelIndex changed = index(int(at));
                Q_EMIT dataChanged(changed, changed);
            }
            ++at;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end + 1 < entries.size() && (at >= m_entries.size() || m_entries[at].id != entries[end + 1].id))
            ++end;
        beginInsertRows({}, int(at), int(at + end - i));
        for (qsizetype j = i; j <= end; ++j)
            m_entries.insert(at + (j - i), entries[j]);
        endInsertRows();
        at += end - i + 1;
        i = end + 1;
    }
    if (count() != before)
        Q_EMIT countChanged();
    return true;
}

int TranscriptRowList::indexOf(const QString &rowID) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == rowID)
            return int(i);
    return -1;
}

int TranscriptRowList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QString TranscriptRowList::kindName(const TranscriptItem &item)
{
    static const char *names[] = {"user", "agent", "thought", "tool", "plan", "approval",
                                  "question", "goal", "notice", "peerOut"};
    return QString::fromLatin1(names[item.index()]);
}

QVariant TranscriptRowList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Entry &entry = m_entries[index.row()];
    switch (role) {
    case RowIdRole: return entry.id;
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
    case InLiveTurnRole: return entry.inLiveTurn;
    case LiveRole: return entry.live;
    case TurnRole: return entry.turn ? QVariant(*entry.turn) : QVariant();
    default: return {};
    }
}

QHash<int, QByteArray> TranscriptRowList::roleNames() const
{
    return {{RowIdRole, "rowId"},   {KindRole, "kind"},           {ItemRole, "item"}, {StretchRole, "stretch"},
            {InLiveTurnRole, "inLiveTurn"}, {LiveRole, "live"}, {TurnRole, "turn"}};
}
