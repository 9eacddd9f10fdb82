#pragma once

#include "chat/session/TranscriptRow.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <optional>

class SessionModel;
Q_MOC_INCLUDE("chat/session/SessionModel.h")

// The rows a chat's transcript list shows, for a virtualised list view: the session model's
// settled rows, then its live rows. Rows keep their place by id: a new publication inserts,
// removes and changes rows (dataChanged), never resets the list, so that the delegates of
// unchanged rows, and the view state they hold, stay. An item row that turns into a work row
// keeps its id and is changed in place. Following a session, the list takes each change of the
// settled rows as the model tells it (rows at the front, rows replaced, rows added at the end),
// so a publication costs what changed, however long the chat.
class TranscriptRowList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(SessionModel *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        // "user", "agent", "thought", "tool", "plan", "approval", "question", "goal", "notice",
        // "peerOut", or "work" for a work stretch.
        KindRole,
        // The row's TranscriptItem (item rows) or WorkStretch (work rows), as an opaque value the
        // views hand back to C++.
        ItemRole,
        StretchRole,
        // The row is part of the live turn (after the last user message).
        InLiveTurnRole,
        // The row is still being worked on: the last live row while the chat works.
        LiveRole,
        // For the last agent reply of a finished turn: all the turn's replies, as a
        // TurnRepliesValue (which converts to a QStringList); otherwise null.
        TurnRole,
    };
    Q_ENUM(Role)

    explicit TranscriptRowList(QObject *parent = nullptr);
    ~TranscriptRowList() override;

    SessionModel *session() const;
    // Follows the model's published rows and turns from now on.
    void setSession(SessionModel *session);

    // Takes a publication of rows; `working` marks the last live row as live.
    void setRows(const QList<TranscriptRow> &settled, const QList<TranscriptRow> &live, const TurnTexts &turns, bool working);

    int count() const { return int(m_entries.size()); }
    const TranscriptRow &row(int index) const { return m_entries[index].row; }
    // The row of a row id, looking from row `from` on; -1 when there is none.
    int indexOf(const QString &rowID, int from = 0) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The kind name of an item ("user", …, "peerOut").
    static QString kindName(const TranscriptItem &item);

Q_SIGNALS:
    void sessionChanged();
    void countChanged();

private:
    // The row's id is not kept beside it, nor its turn (read from the turns when asked, and
    // known changed by its stamp): a long chat holds one small entry per row.
    struct Entry {
        TranscriptRow row;
        bool inLiveTurn = false;
        bool live = false;
        quint32 turn = 0; // 0 for none

        QString id() const { return row.id(); }
        bool operator==(const Entry &) const = default;
    };
    void refresh();
    // Takes the session's change of its settled rows that follows the last one taken, and its
    // live rows; false when it cannot (a change was missed, or the rows are not as told).
    bool follow();
    static Entry settledEntry(const TranscriptRow &row, const TurnTexts &turns);
    // The turn a settled row of an agent reply shows, from `turns`; none for other rows.
    static const TurnReplies *turnOf(const Entry &entry, const TurnTexts &turns);
    QList<Entry> liveEntries(const QList<TranscriptRow> &live, bool working) const;
    // Brings the rows in [from, to) to `entries`; the rows outside stay as they are. False (and
    // nothing done) when the kept rows would stand in another order or an id repeats.
    bool apply(QList<Entry> entries, qsizetype from, qsizetype to);

    QPointer<SessionModel> m_session;
    QList<QMetaObject::Connection> m_connections;
    QList<Entry> m_entries;
    // The turns of the settled rows when set without a session (a session's are read from it).
    TurnTexts m_turns;
    // How many of the entries are settled rows, and the session's change of them last taken.
    qsizetype m_settledCount = 0;
    std::optional<quint64> m_followed;
};
