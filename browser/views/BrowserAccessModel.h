#pragma once

// BrowserAccessModel: what the browser access list shows and changes (the settings' Browser page,
// or one chat's part of it): every chat's sites with how far its agent may go there, its drive on
// any site, its ask policy, and the removals. Driving a site, never asking and the removals of a
// whole chat or of everything are confirmed first. It keeps no copy of the settings: every read
// goes to the browser agent's tables, and every change of them, of the servers or of their chat
// lists redraws it.

#include "browser/AgentAccess.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppModel;

class BrowserAccessModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // One chat only (the chat's own settings), with the name its confirmations use; empty for
    // every chat.
    Q_PROPERTY(QString chatID READ chatID WRITE setChatID NOTIFY changed)
    Q_PROPERTY(QString chatName READ chatName WRITE setChatName NOTIFY changed)
    // The chats' sections, in list order: {chatID, title, detail, named, rows}; each row
    // {key, kind ("anySite", "site", "policy"), title, caption, picker ("access", "policy" or
    // empty), value (the picker's choice), removable}.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // The pickers' choices: {key, name}.
    Q_PROPERTY(QVariantList accessChoices READ accessChoices CONSTANT)
    Q_PROPERTY(QVariantList policyChoices READ policyChoices CONSTANT)
    // The confirmation waiting ("drive", "never", "chat", "all" or empty) and its words.
    Q_PROPERTY(QString confirming READ confirming NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmButton READ confirmButton NOTIFY confirmingChanged)
    Q_PROPERTY(bool confirmDestroys READ confirmDestroys NOTIFY confirmingChanged)

public:
    explicit BrowserAccessModel(QObject *parent = nullptr);
    void classBegin() override {}
    void componentComplete() override;
    // The app model (tests; views take it from their engine).
    void setApp(AppModel *app);

    QString chatID() const { return m_chatID; }
    void setChatID(const QString &id);
    QString chatName() const { return m_chatName; }
    void setChatName(const QString &name);
    QVariantList sections() const;
    bool empty() const;
    QVariantList accessChoices() const;
    QVariantList policyChoices() const;
    QString confirming() const { return m_confirming; }
    QString confirmTitle() const;
    QString confirmMessage() const;
    QString confirmButton() const;
    bool confirmDestroys() const { return m_confirming == QLatin1String("chat") || m_confirming == QLatin1String("all"); }

    // A site's access chosen ("look" at once, "drive" once confirmed).
    Q_INVOKABLE void chooseAccess(const QString &chatID, const QString &origin, const QString &key);
    // A chat's policy chosen ("never" once confirmed).
    Q_INVOKABLE void choosePolicy(const QString &chatID, const QString &key);
    // A row's remove button: the site back to off, any-site drive ended, the policy back to
    // asking for important acts.
    Q_INVOKABLE void removeRow(const QString &chatID, const QString &rowKey);
    // Everything of one chat, or of every chat: confirmed first.
    Q_INVOKABLE void removeChat(const QString &chatID);
    Q_INVOKABLE void removeAll();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    void confirmingChanged();

private:
    void watch();
    void setConfirming(const QString &which, const QString &chatID = {}, const QString &origin = {});
    // The name a chat's confirmations use ("This chat" without one).
    QString nameFor(const QString &chatID) const;
    std::optional<AgentAccess::SavedChat> savedChat(const QString &chatID) const;
    void apply(AgentAccess::Access access, const QString &chatID, const QString &origin);

    QPointer<AppModel> m_app;
    QString m_chatID;
    QString m_chatName;
    QString m_confirming;
    QString m_confirmChat;
    QString m_confirmOrigin;
    QList<QMetaObject::Connection> m_watches;
};
