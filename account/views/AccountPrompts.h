#pragma once

// AccountPrompts: what the account's prompts show, over the engine's app model: whether the
// account waits for its master password, the notice after this device was removed, and the
// unlock prompt's model.

#include "account/UnlockAccount.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqml.h>

class SyncService;

struct UnlockAccountForeign {
    Q_GADGET
    QML_FOREIGN(UnlockAccount)
    QML_NAMED_ELEMENT(UnlockAccount)
    QML_UNCREATABLE("Made by AccountPrompts")
};

class AccountPrompts : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool needsUnlock READ needsUnlock NOTIFY changed)
    // Signed in, and sync waits for the master password: the sidebar's banner shows.
    Q_PROPERTY(bool syncPaused READ syncPaused NOTIFY changed)
    Q_PROPERTY(QString removedNotice READ removedNotice NOTIFY changed)
    // This view's unlock prompt, fresh with the view: empty password, not working, no problem.
    Q_PROPERTY(UnlockAccount *unlock READ unlock NOTIFY changed)

public:
    explicit AccountPrompts(QObject *parent = nullptr);

    bool needsUnlock() const;
    bool syncPaused() const;
    QString removedNotice() const;

    UnlockAccount *unlock() const { return m_unlock; }
    Q_INVOKABLE void dismissRemovedNotice();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    QPointer<SyncService> m_sync;
    QPointer<UnlockAccount> m_unlock;
};
