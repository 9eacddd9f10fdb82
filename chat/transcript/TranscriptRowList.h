#pragma once

#include "chat/session/TranscriptRow.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class SessionModel;
Q_MOC_INCLUDE("chat/session/SessionModel.h")

// The rows a chat's transcript list shows, for a virtualised list view: the session model's
// settled rows, then its live rows. Rows keep their place by id: a new publication inserts,
// removes and changes rows (dataChanged), never resets the list, so that the delegates of
// unchanged rows, and the view state they hold, stay. An item row that turns into a work row
// keeps its id and is changed in place.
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
        // For the last agent reply of a finished turn: the texts of all the turn's replies;
        // otherwise null.
        TurnRole,
    };
    Q_ENUM(Role)

    explicit TranscriptRowList(QObject *parent = nullptr);
    ~TranscriptRowList() override;

    SessionModel *session() const;
    // Follows the model's published rows and turns from now on.
    void setSession(SessionModel *session);

    // Takes a publication of rows; `working` marks the last live row as live.
    void setRows(const QList<TranscriptRow> &settled, const QList<TranscriptRow> &live,
                 const QMap<QString, QStringList> &turns, bool working);

    int count() const { return int(m_entries.size()); }
    const TranscriptRow &row(int index) const { return m_entries[index].row; }
    int indexOf(const QString &rowID) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The kind name of an item ("user", …, "peerOut").
    static QString kindName(const TranscriptItem &item);

Q_SIGNALS:
    void sessionChanged();
    void countChanged();

private:
    struct Entry {
        QString id;
        TranscriptRow row;
        bool inLiveTurn = false;
        bool live = false;
        std::optional<QStringList> turn;

        bool operator==(const Entry &) const = default;
    };
    void refresh();
    // Brings the rows from `from` on to `entries`; the rows before it stay as they are. False
    // (and nothing done) when the kept rows would stand in another order.
    bool apply(QList<Entry> entries, qsizetype from);
    // Takes a publication whose settled rows and turns are the last ones: only the live rows
    // after them are compared. False when it cannot (a live row shares an id with a settled one).
    bool applyLive(const QList<TranscriptRow> &live, bool working);

    QPointer<SessionModel> m_session;
    QList<QMetaObject::Connection> m_connections;
    QList<Entry> m_entries;
    // The settled rows and turns of the last publication (shared with the model's, so an
    // unchanged publication is known by its data alone), and their ids once asked for.
    QList<TranscriptRow> m_settled;
    QMap<QString, QStringList> m_turns;
    std::optional<QSet<QString>> m_settledIds;
};
