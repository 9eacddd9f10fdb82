#pragma once

// The add-server wizard's page that offers to install this device's key after another key logged
// in: the key that did, the line that would go in, and the session kept open to install it. It
// works for the wizard that owns it. Main thread only.

#include "core/ssh/SshTypes.h"
#include "servers/ManagedKey.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AddServerModel;
class SshSession;

class AddServerDeviceKeyStep : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString loggedInText READ loggedInText NOTIFY changed)
    Q_PROPERTY(QString deviceKeyLine READ deviceKeyLine NOTIFY changed)
    Q_PROPERTY(QString deviceKeyFooter READ deviceKeyFooter NOTIFY changed)

public:
    explicit AddServerDeviceKeyStep(AddServerModel &wizard);

    // The key that logged in.
    const std::optional<ManagedKey> &keyThatLoggedIn() const { return m_loggedInWith; }
    void setLoggedInWith(const ManagedKey &key);
    // The session that key opened, kept to install this device's key through.
    const std::shared_ptr<SshSession> &keySession() const { return m_keySession; }
    void keepSession(std::shared_ptr<SshSession> session);
    // Closes a kept session without waiting.
    void dropSession();

    // Installs this device's key through the kept session (unless `install` is false), closes it,
    // and stores the server; throws its failure to the wizard's runner.
    QCoro::Task<void> finish(HostIdentity identity, ManagedKey key, bool install);

    QString loggedInText() const;
    QString deviceKeyLine() const;
    QString deviceKeyFooter() const;

Q_SIGNALS:
    void changed();

private:
    static void checkpoint(const QPointer<AddServerDeviceKeyStep> &self);

    AddServerModel &m_wizard;
    std::optional<ManagedKey> m_loggedInWith;
    std::shared_ptr<SshSession> m_keySession;
};
