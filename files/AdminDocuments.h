#pragma once

// The documents read as administrator, in memory only: their bytes by the id of the browser entry
// that shows them. Lost when the app quits. Main thread only.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUuid>

#include <optional>

class AdminDocuments : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::optional<QByteArray> contents(const QUuid &id) const
    {
        const auto it = m_contents.constFind(id);
        return it == m_contents.cend() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    void store(const QUuid &id, QByteArray bytes)
    {
        m_contents.insert(id, std::move(bytes));
        Q_EMIT changed();
    }
    void forget(const QUuid &id)
    {
        if (m_contents.remove(id))
            Q_EMIT changed();
    }
    bool contains(const QUuid &id) const { return m_contents.contains(id); }

Q_SIGNALS:
    void changed();

private:
    QHash<QUuid, QByteArray> m_contents;
};
