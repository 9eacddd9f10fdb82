#pragma once

// The confirmation that stands between "Remove Server…" and forgetting a saved server: which
// server it asks about, its title and message (by the account's sync state), and the removal
// itself. When the servers file cannot be written the server stays saved and the failure is
// shown instead of being dropped.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class ServerRemovalDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    // The id of the server the user asked to remove; empty for none.
    Q_PROPERTY(QString removing READ removing WRITE setRemoving NOTIFY removingChanged)
    // Whether the dialog is up: `removing` names a saved server.
    Q_PROPERTY(bool presented READ presented NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The failure of the last removal, empty when it went through or was dismissed.
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY failureChanged)

public:
    explicit ServerRemovalDialog(QObject *parent = nullptr);

    AppModel *app() const;
    void setApp(AppModel *app);
    QString removing() const;
    void setRemoving(const QString &serverID);
    const std::optional<QUuid> &removingID() const { return m_removing; }

    bool presented() const;
    QString title() const;
    QString message() const;
    QString failure() const { return m_failure; }
    QString failureTitle() const { return m_failureTitle; }

    // Asks about the server.
    Q_INVOKABLE void ask(const QString &serverID) { setRemoving(serverID); }
    // The dialog went away without "Remove" (cancel, escape, a click outside).
    Q_INVOKABLE void dismiss();
    // "Remove": closes the dialog and forgets the server when it is still saved.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void dismissFailure();

Q_SIGNALS:
    void appChanged();
    void removingChanged();
    void changed();
    void failureChanged();

private:
    void watch();

    QPointer<AppModel> m_app;
    std::optional<QUuid> m_removing;
    QString m_failure;
    QString m_failureTitle;
    QList<QMetaObject::Connection> m_watch;
};
