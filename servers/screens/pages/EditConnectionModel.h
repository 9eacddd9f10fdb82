#pragma once

// The Edit Connection sheet of a saved server: its host, port, login user and relay as typed; a
// change of how the server is reached fetches its host identity (through the chosen relay) and
// shows it, and only the person's "It Matches" pins it. Saving starts from the stored record, so
// changes made elsewhere meanwhile stay.

#include "core/ssh/SshTypes.h"
#include "servers/screens/pages/EditConnectionRules.h"
#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>
#include <QVariantList>

#include <optional>

class EditConnectionModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY changed)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY changed)
    // The relay's UUID text; "" for "Directly".
    Q_PROPERTY(QString via READ via WRITE setVia NOTIFY changed)
    // Every other saved server in store order, {id, name}; the picker shows only when there are.
    Q_PROPERTY(QVariantList relays READ relays NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool identityShown READ identityShown NOTIFY changed)
    Q_PROPERTY(QString identityAddress READ identityAddress NOTIFY changed)
    Q_PROPERTY(QString identityFingerprint READ identityFingerprint NOTIFY changed)
    Q_PROPERTY(QString identityKeyType READ identityKeyType NOTIFY changed)
    Q_PROPERTY(QString checkCommand READ checkCommand NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)

public:
    explicit EditConnectionModel(QObject *parent = nullptr);

    QString host() const { return m_fields.host; }
    void setHost(const QString &value);
    QString port() const { return m_fields.port; }
    void setPort(const QString &value);
    QString user() const { return m_fields.user; }
    void setUser(const QString &value);
    QString via() const;
    void setVia(const QString &value);
    QVariantList relays() const;
    bool working() const { return m_working; }
    QString problem() const { return m_problem.value_or(QString()); }
    bool identityShown() const { return m_identity.has_value(); }
    QString identityAddress() const;
    QString identityFingerprint() const;
    QString identityKeyType() const;
    QString checkCommand() const;
    QString footer() const;
    QString confirmTitle() const;
    bool canConfirm() const;

    // The confirming button: "It Matches" saves with the identity, "Continue" fetches it, "Save"
    // saves as typed. Emits done() once saved.
    Q_INVOKABLE void confirm();
    QCoro::Task<void> confirmNow();

Q_SIGNALS:
    void done();

protected:
    void bound() override;

private:
    // The record as the sheet was opened; the stored one when it still exists.
    Server base() const;
    QCoro::Task<void> checkIdentity();
    void save();
    void setField(QString &field, const QString &value);

    Server m_opened;
    EditConnectionRules::Fields m_fields;
    std::optional<HostIdentity> m_identity;
    bool m_working = false;
    std::optional<QString> m_problem;
};
