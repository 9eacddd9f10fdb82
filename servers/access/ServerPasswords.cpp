#include "servers/access/ServerPasswords.h"

#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "servers/access/KeychainPasswords.h"

#include <QPointer>

namespace {
const QString enabledKey = QStringLiteral("passwords.enabled");
} // namespace

ServerPasswords::ServerPasswords(Defaults &defaults, std::shared_ptr<PasswordShelf> vault, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_vault(vault ? std::move(vault) : std::make_shared<KeychainPasswords>())
{
    m_enabled = defaults.boolValue(enabledKey).value_or(true);
    retryListing();
}

bool ServerPasswords::retryListing()
{
    QStringList ids;
    try {
        ids = m_vault->serverIDs();
    } catch (const std::exception &error) {
        qCWarning(lcVault, "the saved passwords couldn't be listed: %s", qUtf8Printable(errorText(error)));
        m_problemFromListing = true;
        setProblem(errorText(error));
        return false;
    }
    QSet<QUuid> saved = m_saved;
    for (const QString &id : ids)
        if (const auto uuid = parseUuid(id))
            saved.insert(*uuid);
    m_listed = true;
    setSaved(std::move(saved));
    if (m_problemFromListing) {
        m_problemFromListing = false;
        setProblem(std::nullopt);
    }
    return true;
}

void ServerPasswords::ensureListed()
{
    if (!m_listed)
        retryListing();
}

void ServerPasswords::setSaved(QSet<QUuid> saved)
{
    if (saved == m_saved)
        return;
    m_saved = std::move(saved);
    Q_EMIT savedChanged();
}

void ServerPasswords::setProblem(std::optional<QString> problem)
{
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void ServerPasswords::setEnabledValue(bool on)
{
    m_enabled = on;
    m_defaults.setBool(enabledKey, on);
    Q_EMIT enabledChanged();
}

void ServerPasswords::report(const PasswordChange &change)
{
    if (onChange)
        onChange(change);
}

std::optional<SavedPassword> ServerPasswords::read(const QUuid &serverID)
{
    ensureListed();
    if (!m_saved.contains(serverID))
        return std::nullopt;
    std::optional<QByteArray> data;
    try {
        data = m_vault->read(uuidText(serverID));
    } catch (const std::exception &error) {
        throw SavedPasswordProblem::unreadable(errorText(error));
    }
    if (!data)
        throw SavedPasswordProblem::missing();
    try {
        return SavedPassword::fromJson(*data);
    } catch (const DecodeError &) {
        throw SavedPasswordProblem::unknownForm();
    }
}

std::optional<QString> ServerPasswords::sshPassword(const QUuid &serverID)
{
    ensureListed();
    if (!m_saved.contains(serverID))
        return std::nullopt;
    const auto data = m_vault->read(uuidText(serverID));
    if (!data)
        return std::nullopt;
    try {
        return SavedPassword::fromJson(*data).ssh;
    } catch (const DecodeError &) {
        qCWarning(lcVault, "a saved password is in a form this version can't read; logging in without it");
        return std::nullopt;
    }
}

bool ServerPasswords::store(const SavedPassword &password, const QUuid &serverID)
{
    try {
        m_vault->store(password.toJson(), uuidText(serverID));
    } catch (const std::exception &error) {
        m_problemFromListing = false;
        setProblem(errorText(error));
        return false;
    }
    if (!m_saved.contains(serverID)) {
        auto saved = m_saved;
        saved.insert(serverID);
        setSaved(std::move(saved));
    }
    m_problemFromListing = false;
    setProblem(std::nullopt);
    return true;
}

void ServerPasswords::save(const QString &ssh, const QString &sudo, const QUuid &serverID)
{
    if (!m_enabled)
        return;
    const SavedPassword record{ssh, sudo};
    std::optional<SavedPassword> current;
    try {
        current = read(serverID);
    } catch (const SavedPasswordProblem &) {
        // An unreadable or unknown record is written over.
    }
    if (current && *current == record)
        return;
    if (store(record, serverID))
        report(PasswordChange{PasswordChange::Kind::saved, serverID, record, false});
}

void ServerPasswords::removeStored(const QUuid &serverID)
{
    try {
        m_vault->remove(uuidText(serverID));
    } catch (const std::exception &error) {
        // The record leaves the list either way; the vault keeps an item no server names.
        qCWarning(lcVault, "a saved password couldn't be removed: %s", qUtf8Printable(errorText(error)));
    }
    if (m_saved.contains(serverID)) {
        auto saved = m_saved;
        saved.remove(serverID);
        setSaved(std::move(saved));
    }
}

void ServerPasswords::forget(const QUuid &serverID)
{
    ensureListed();
    if (!m_saved.contains(serverID))
        return;
    removeStored(serverID);
    report(PasswordChange{PasswordChange::Kind::forgotten, serverID, {}, false});
}

void ServerPasswords::removeAll(bool reportEach)
{
    ensureListed();
    const QSet<QUuid> snapshot = m_saved;
    for (const QUuid &id : snapshot) {
        if (!m_saved.contains(id))
            continue;
        removeStored(id);
        if (reportEach)
            report(PasswordChange{PasswordChange::Kind::forgotten, id, {}, false});
    }
}

void ServerPasswords::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    setEnabledValue(on);
    if (!on)
        removeAll(true);
    report(PasswordChange{PasswordChange::Kind::enabled, {}, {}, on});
}

bool ServerPasswords::applySynced(const SavedPassword &password, const QUuid &serverID)
{
    if (!m_enabled)
        return false;
    std::optional<SavedPassword> current;
    try {
        current = read(serverID);
    } catch (const SavedPasswordProblem &) {
        // Written over, as by save().
    }
    if (current && *current == password)
        return false;
    return store(password, serverID);
}

void ServerPasswords::applySyncedEnabled(bool on)
{
    if (on == m_enabled)
        return;
    setEnabledValue(on);
    if (!on)
        removeAll(false);
}

QCoro::Task<std::optional<SavedPassword>> ServerPasswords::reveal(QUuid serverID, QString name)
{
    QPointer<ServerPasswords> self(this);
    if (!authenticate) {
        qCWarning(lcVault, "a saved password can't be shown: nothing checks who is at this device");
        co_return std::nullopt;
    }
    const QString reason = tr("Show the saved password for ") + name + QLatin1Char('.');
    const bool granted = co_await authenticate(reason);
    if (!self || !granted)
        co_return std::nullopt;
    auto record = read(serverID);
    if (!record)
        throw SavedPasswordProblem::missing();
    co_return record;
}
