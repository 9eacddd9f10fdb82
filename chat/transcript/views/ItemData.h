#pragma once

// What the view of one transcript item shows, worked out in C++ from the item: its kind, its find
// marks, and the texts and flags of its view (`values`, one map per kind). The views bind to these
// and hand the opaque item on to the cards that keep state of their own.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class TranscriptContext;
class TranscriptItem;
Q_MOC_INCLUDE("chat/transcript/views/TranscriptContext.h")

class ItemData : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // A TranscriptItem, as the row list hands it out.
    Q_PROPERTY(QVariant item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(TranscriptContext *context READ context WRITE setContext NOTIFY contextChanged)
    // "user", "agent", "thought", "tool", "plan", "approval", "question", "goal", "notice",
    // "peerOut"; empty without an item.
    Q_PROPERTY(QString kind READ kind NOTIFY itemChanged)
    Q_PROPERTY(QString itemId READ itemId NOTIFY itemChanged)
    Q_PROPERTY(QVariantMap values READ values NOTIFY valuesChanged)
    // The item's find marks: null, or {query, currentLeaf, currentOrdinal}.
    Q_PROPERTY(QVariant marks READ marks NOTIFY marksChanged)

public:
    explicit ItemData(QObject *parent = nullptr);
    ~ItemData() override;

    QVariant item() const { return m_item; }
    void setItem(const QVariant &item);
    TranscriptContext *context() const { return m_context; }
    void setContext(TranscriptContext *context);
    QString kind() const { return m_kind; }
    QString itemId() const { return m_id; }
    QVariantMap values() const { return m_values; }
    QVariant marks() const { return m_marks; }

    // The values of one item of a chat seen through a context (which may be null), with what the
    // context's peer looks add.
    static QVariantMap valuesFor(const TranscriptItem &item, const TranscriptContext *context);

Q_SIGNALS:
    void itemChanged();
    void contextChanged();
    void valuesChanged();
    void marksChanged();

private:
    static QVariantMap ownValues(const TranscriptItem &item, const TranscriptContext *context);
    void rebuild();
    void updateMarks();
    void followSession();

    QVariant m_item;
    QPointer<TranscriptContext> m_context;
    QList<QMetaObject::Connection> m_connections;
    QList<QMetaObject::Connection> m_sessionConnections;
    QString m_kind;
    QString m_id;
    QVariantMap m_values;
    QVariant m_marks;
};
