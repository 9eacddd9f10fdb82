#pragma once

// The recent chats block for QML: whether it shows, its rows (chats that need the user first,
// then recent ones) with what each row reads, the fold kept in "sidebar.recentFolded", the
// header's mark and accessibility texts, and opening a row's chat.

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppModel;
class ConnectionsWatcher;

class RecentChatsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The block shows: turned on in the settings and with at least one row.
    Q_PROPERTY(bool shows READ shows NOTIFY changed)
    Q_PROPERTY(bool folded READ folded WRITE setFolded NOTIFY changed)
    // {id, serverID, sessionID, title, serverName, unread, needsYou, current, weight, label}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int needing READ needing NOTIFY changed)
    Q_PROPERTY(QString mark READ mark NOTIFY changed)
    Q_PROPERTY(QString markLabel READ markLabel NOTIFY changed)
    Q_PROPERTY(QString headerHint READ headerHint NOTIFY changed)

public:
    explicit RecentChatsModel(QObject *parent = nullptr);
    ~RecentChatsModel() override;

    bool shows() const;
    bool folded() const;
    void setFolded(bool value);
    QVariantList rows() const { return m_rows; }
    int needing() const { return m_needing; }
    QString mark() const;
    QString markLabel() const;
    QString headerHint() const;

    Q_INVOKABLE void toggleFolded();
    Q_INVOKABLE void open(const QString &serverID, const QString &sessionID);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    void refresh();

    AppModel *m_app = nullptr;
    ConnectionsWatcher *m_watcher = nullptr;
    QVariantList m_rows;
    int m_needing = 0;
};
