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
    apply(std::move(entries));
}

void TranscriptRowList::apply(QList<Entry> entries)
{
    const int before = count();
    QSet<QString> kept;
    for (const Entry &entry : entries)
        kept.insert(entry.id);
    // Rows that are gone, in runs from the end.
    for (qsizetype i = m_entries.size() - 1; i >= 0;) {
        if (kept.contains(m_entries[i].id)) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !kept.contains(m_entries[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_entries.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    // The rows left must stand in the new order; rows never move, so anything else is a new list.
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < entries.size(); ++i)
        place.insert(entries[i].id, i);
    bool ordered = place.size() == entries.size();
    for (qsizetype i = 1; ordered && i < m_entries.size(); ++i)
        ordered = place.value(m_entries[i - 1].id) < place.value(m_entries[i].id);
    if (!ordered) {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
        if (count() != before)
            Q_EMIT countChanged();
        return;
    }
    // New rows go in before the first kept row that follows them; kept rows that changed are
    // changed in place.
    qsizetype at = 0;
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
        qsizetype last = i;
        while (last + 1 < entries.size() && (at >= m_entries.size() || m_entries[at].id != entries[last + 1].id))
            ++last;
        beginInsertRows({}, int(at), int(at + last - i));
        for (qsizetype j = i; j <= last; ++j)
            m_entries.insert(at + (j - i), entries[j]);
        endInsertRows();
        at += last - i + 1;
        i = last + 1;
    }
    if (count() != before)
        Q_EMIT countChanged();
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
