#pragma once

// The tool call cards a chat view has open, by item id: the cards read and change it, find in
// chat searches their outputs and file changes only while they are open.

#include <QObject>
#include <QSet>
#include <QString>

class OpenTools : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QSet<QString> &ids() const { return m_ids; }
    void setIds(QSet<QString> ids)
    {
        if (ids == m_ids)
            return;
        m_ids = std::move(ids);
        Q_EMIT idsChanged();
    }
    void setOpen(const QString &id, bool open)
    {
        QSet<QString> ids = m_ids;
        if (open)
            ids.insert(id);
        else
            ids.remove(id);
        setIds(std::move(ids));
    }

Q_SIGNALS:
    void idsChanged();

private:
    QSet<QString> m_ids;
};
