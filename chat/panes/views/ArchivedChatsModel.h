#pragma once

// ArchivedChatsModel: the archived chats of every saved server for the archive sheet, grouped by
// server in the store's order and filtered by title; loading asks every server's daemon at once,
// each under a deadline; opening a row selects the chat in the main window; restoring and
// deleting go through the window's action host.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/TaskHandle.h"

class AppModel;
#include "chat/screens/SessionActionHost.h"

class ArchivedChatsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    // Each: {serverID, name, rows: [{id, title, archived ("Archived <date>" or "")}]}.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY changed)

public:
    // How long one server may take to list its archived chats.
    static constexpr double listDeadline = 15.0;

    explicit ArchivedChatsModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QVariantList sections() const;
    bool empty() const;
    QString emptyTitle() const;
    QString emptyDescription() const;

    // Asks every saved server for its archived chats, all at once; each ends by its deadline.
    Q_INVOKABLE void load();
    Q_INVOKABLE void open(const QString &serverID, const QString &chatID);
    Q_INVOKABLE void restore(const QString &serverID, const QString &chatID, SessionActionHost *host);
    Q_INVOKABLE void remove(const QString &serverID, const QString &chatID, SessionActionHost *host);

Q_SIGNALS:
    void changed();

private:
    void watch();
    bool matches(const QString &title) const;

    QPointer<AppModel> m_app;
    QString m_search;
    QList<QMetaObject::Connection> m_watches;
    QList<TaskHandle> m_loads;
};
