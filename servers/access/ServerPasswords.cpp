#include "servers/access/ServerPasswords.h"

#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/vault/Vaults.h"

#include <QJsonDocument>
#include <QJsonObject>

SavedPassword SavedPassword::fromJson(const QByteArray &data)
{
    const QJsonObject o = json::read<QJsonObject>(json::parse(data), "saved password");
    const QString ssh = json::optional<QString>(o, "ssh").value_or(QString());
    const QString sudo = json::optional<QString>(o, "sudo").value_or(QString());
    if (ssh.isEmpty() && sudo.isEmpty())
        json::fail(QStringLiteral("Neither ssh nor sudo"));
    return SavedPassword{ssh, sudo.isEmpty() ? ssh : sudo};
}

QByteArray SavedPassword::toJson() const
{
    QJsonObject o;
    if (!ssh.isEmpty())
        o.insert(QStringLiteral("ssh"), ssh);
    o.insert(QStringLiteral("sudo"), sudo);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

ServerPasswords::ServerPasswords(Defaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    m_enabled = defaults.boolValue(QStringLiteral("passwords.enabled")).value_or(true);
    try {
        for (const QString &id : PasswordVault::serverIDs())
            if (const auto uuid = parseUuid(id))
                m_saved.insert(*uuid);
    } catch (const std::exception &error) {
        m_saved.clear();
        m_problem = errorText(error);
    }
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

std::optional<SavedPassword> ServerPasswords::read(const QUuid &serverID) const
{
    if (!m_saved.contains(serverID))
        return std::nullopt;
    const auto data = PasswordVault::read(uuidText(serverID));
    if (!data)
        return std::nullopt;
    return SavedPassword::fromJson(*data);
}

std::optional<QString> ServerPasswords::sshPassword(const QUuid &serverID) const
{
    const auto record = read(serverID);
    if (!record || record->ssh.isEmpty())
        return std::nullopt;
    return record->ssh;
}

void ServerPasswords::store(const SavedPassword &password, const QUuid &serverID)
{
    PasswordVault::store(password.toJson(), uuidText(serverID));
    auto saved = m_saved;
    saved.insert(serverID);
    setSaved(std::move(saved));
}

void ServerPasswords::save(const SavedPassword &password, const QUuid &serverID)
{
    try {
        store(password, serverID);
    } catch (const std::exception &error) {
        setProblem(errorText(error));
        return;
    }
    setProblem(std::nullopt);
    if (onChange)
        onChange(PasswordChange{PasswordChange::Kind::saved, serverID, password, false});
}

void ServerPasswords::forget(const QUuid &serverID)
{
    if (!m_saved.contains(serverID))
        return;
    removeStored(serverID);
    if (onChange)
        onChange(PasswordChange{PasswordChange::Kind::forgotten, serverID, {}, false});
}

void ServerPasswords::removeStored(const QUuid &serverID)
{
    try {
        PasswordVault::remove(uuidText(serverID));
    } catch (const std::exception &error) {
        // The record leaves the list either way; the vault keeps an item no server names.
        qCWarning(lcVault, "a saved password couldn't be removed: %s", qUtf8Printable(errorText(error)));
    }
    auto saved = m_saved;
    saved.remove(serverID);
    setSaved(std::move(saved));
}
