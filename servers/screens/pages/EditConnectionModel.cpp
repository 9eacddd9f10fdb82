/*
 * Holds the typed fields beside a copy of the record they were read from, and leaves the texts and
 * decisions drawn from the two to EditConnectionRules. confirm() takes one or two rounds: when the
 * host, port or relay differs, the first round fetches the host identity into m_identity and the
 * second saves with it, while other edits save at once. The fetch can outlast the model, so the
 * coroutines reach it through a QPointer. changed() refreshes the view along the way, and done()
 * follows the save.
 */
#include "servers/screens/pages/EditConnectionModel.h"

#include "app/model/AppModel.h"
#include "core/TaskHandle.h"
#include "core/ssh/SshLogins.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/screens/pages/GroupChoices.h"
#include "servers/screens/setup/AddServerRules.h"

#include <QVariantMap>

EditConnectionModel::EditConnectionModel(QObject *parent) : ServerSettingsSection(parent) {}

void EditConnectionModel::bound()
{
    // When the record is gone, m_opened and m_fields keep what they held; the identity, problem
    // and working state are cleared either way.
    if (const auto record = server()) {
        m_opened = *record;
        m_fields = EditConnectionRules::from(*record);
    }
    m_identity.reset();
    m_problem.reset();
    m_working = false;
}

void EditConnectionModel::setField(QString &field, const QString &value)
{
    // An equal value returns without changed(), so a view that writes back what it just read
    // starts no further round.
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void EditConnectionModel::setHost(const QString &value)
{
    setField(m_fields.host, value);
}

void EditConnectionModel::setPort(const QString &value)
{
    setField(m_fields.port, value);
}

void EditConnectionModel::setUser(const QString &value)
{
    setField(m_fields.user, value);
}

QString EditConnectionModel::via() const
{
    return m_fields.viaID ? m_fields.viaID->toString(QUuid::WithoutBraces) : QString();
}

void EditConnectionModel::setVia(const QString &value)
{
    // Text that doesn't parse gives a null id, so an empty string and a malformed one both mean no
    // relay.
    const QUuid id = QUuid::fromString(value);
    const std::optional<QUuid> viaID = id.isNull() ? std::nullopt : std::optional(id);
    if (viaID == m_fields.viaID)
        return;
    m_fields.viaID = viaID;
    Q_EMIT changed();
}

QVariantList EditConnectionModel::relays() const
{
    QVariantList out;
    if (!app())
        return out;
    // The server itself is left out, so the picker can't offer it as its own relay.
    for (const Server &other : app()->store().servers())
        if (other.id != serverID())
            out << QVariantMap{{QStringLiteral("id"), other.id.toString(QUuid::WithoutBraces)},
                               {QStringLiteral("name"), other.name}};
    return out;
}

QString EditConnectionModel::identityAddress() const
{
    return EditConnectionRules::identityAddress(m_fields);
}

QString EditConnectionModel::identityFingerprint() const
{
    return m_identity ? m_identity->fingerprint : QString();
}

QString EditConnectionModel::identityKeyType() const
{
    return m_identity ? m_identity->keyType : QString();
}

QString EditConnectionModel::checkCommand() const
{
    // ssh-keygen -l prints the fingerprint of the key file given with -f, for comparison with the
    // fetched one; empty while no identity is held.
    return m_identity ? QStringLiteral("ssh-keygen -lf ") + AddServerRules::hostKeyFile(m_identity->keyType) : QString();
}

QString EditConnectionModel::footer() const
{
    return EditConnectionRules::footer(m_fields, m_opened);
}

QString EditConnectionModel::confirmTitle() const
{
    return EditConnectionRules::confirmTitle(m_fields, m_opened, m_identity.has_value());
}

bool EditConnectionModel::canConfirm() const
{
    // m_working keeps confirm() from starting a second fetch while one is awaited.
    return EditConnectionRules::canSave(m_fields) && !m_working;
}

Server EditConnectionModel::base() const
{
    return server().value_or(m_opened);
}

void EditConnectionModel::confirm()
{
    if (!canConfirm())
        return;
    QPointer<EditConnectionModel> self(this);
    startTask("editing a connection", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->confirmNow();
    });
}

QCoro::Task<void> EditConnectionModel::confirmNow()
{
    // With port 22 edited to 2222, the first confirm fetches the identity and the second finds it
    // held and saves; with only the user edited, the first one saves.
    if (m_identity || !EditConnectionRules::connectionChanged(m_fields, m_opened)) {
        save();
        co_return;
    }
    co_await checkIdentity();
}

QCoro::Task<void> EditConnectionModel::checkIdentity()
{
    QPointer<EditConnectionModel> self(this);
    QPointer<AppModel> model(app());
    m_working = true;
    m_problem.reset();
    Q_EMIT changed();
    // Host, port and relay are read once here, so edits made while the fetch waits change neither
    // the request nor the host named in an error.
    const QString host = GroupChoices::trimmedName(m_fields.host);
    // The fallback is SSH's default port, the same one that saved() uses.
    const quint16 port = EditConnectionRules::portNumber(m_fields.port).value_or(22);
    const auto viaID = m_fields.viaID;
    const QString name = m_opened.name;
    std::exception_ptr failure;
    std::optional<HostIdentity> identity;
    try {
        std::shared_ptr<SshSession> relay;
        if (viaID && model)
            relay = co_await model->connect(*viaID);
        identity = co_await fetchHostKey(host, port, relay);
    } catch (...) {
        // Kept until after the block, so success and failure share one check that the model still
        // exists.
        failure = std::current_exception();
    }
    // The sheet may have been destroyed during the awaits; members may be touched only past this
    // check.
    if (!self)
        co_return;
    // A failure leaves m_identity empty, so confirming again repeats the fetch.
    if (failure)
        self->m_problem = describeConnectionError(failure, name, host);
    else
        self->m_identity = identity;
    self->m_working = false;
    Q_EMIT self->changed();
}

void EditConnectionModel::save()
{
    // Without an app nothing is stored, and done() isn't emitted either.
    if (!app())
        return;
    // With no fetched identity both optionals are empty, and the record keeps the key and
    // fingerprint it already has.
    const Server record = EditConnectionRules::saved(base(), m_fields,
                                                     m_identity ? std::optional(m_identity->hostKey) : std::nullopt,
                                                     m_identity ? std::optional(m_identity->fingerprint) : std::nullopt);
    app()->saveServer(record, false);
    Q_EMIT done();
}
