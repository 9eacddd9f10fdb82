#include "servers/ServerStore.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/StoreFile.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QSet>

ServerStore::ServerStore(QString url, QObject *parent) : QObject(parent), m_url(std::move(url))
{
    load();
}

ServerStore::~ServerStore() = default;

QString ServerStore::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/servers.json");
}

void ServerStore::load()
{
    const StoreFile file = StoreFile::read(m_url);
    if (file.isMissing())
        return;
    m_keepAside = true;
    if (file.isUnreadable())
        return;
    try {
        const QList<Server> decoded = json::readList<Server>(json::parse(file.bytes()), "servers");
        m_servers = dedupe(decoded, &lcServers());
        m_keepAside = false;
    } catch (const DecodeError &error) {
        // Starts empty; the file is kept aside before the first write.
        qCWarning(lcServers, "The saved servers could not be read: %s", qPrintable(error.detail()));
    }
}

void ServerStore::setServers(const QList<Server> &servers)
{
    if (servers == m_servers)
        return;
    m_servers = servers;
    Q_EMIT serversChanged();
}

qsizetype ServerStore::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_servers.size(); ++i)
        if (m_servers.at(i).id == id)
            return i;
    return -1;
}

std::optional<Server> ServerStore::server(const std::optional<QUuid> &id) const
{
    if (!id)
        return std::nullopt;
    const qsizetype i = indexOf(*id);
    if (i < 0)
        return std::nullopt;
    return m_servers.at(i);
}

void ServerStore::add(const Server &server)
{
    if (indexOf(server.id) >= 0) {
        qCCritical(lcServers, "Not adding a server whose id is here already: %s", qPrintable(uuidText(server.id)));
        return;
    }
    m_servers.append(server);
    Q_EMIT serversChanged();
    write();
}

bool ServerStore::putInPlace(const Server &server)
{
    const qsizetype i = indexOf(server.id);
    if (i < 0)
        return false;
    m_servers[i] = server;
    Q_EMIT serversChanged();
    return true;
}

void ServerStore::update(const Server &server)
{
    if (putInPlace(server))
        scheduleSave();
}

void ServerStore::replace(const Server &server)
{
    if (putInPlace(server))
        write();
}

bool ServerStore::merge(const Server &server)
{
    const qsizetype i = indexOf(server.id);
    if (i >= 0) {
        if (m_servers.at(i) == server)
            return false;
        m_servers[i] = server;
    } else {
        m_servers.append(server);
    }
    Q_EMIT serversChanged();
    scheduleSave();
    return true;
}

void ServerStore::remove(const QUuid &id)
{
    m_servers.removeIf([&](const Server &s) { return s.id == id; });
    Q_EMIT serversChanged();
    write();
}

void ServerStore::scheduleSave()
{
    m_unsaved = true;
    if (m_saving)
        return;
    m_saving = true;
    const quint64 ticket = ++m_saveTicket;
    // Queued on this object: a store destroyed before it runs never sees it.
    QMetaObject::invokeMethod(
        this,
        [this, ticket] {
            if (!m_saving || ticket != m_saveTicket)
                return; // cancelled by saveNow()
            saveNow();
        },
        Qt::QueuedConnection);
}

void ServerStore::saveNow()
{
    m_saving = false;
    ++m_saveTicket;
    if (!m_unsaved)
        return;
    try {
        write();
    } catch (const std::exception &error) {
        qCCritical(lcServers, "Couldn't save the servers: %s", qPrintable(errorText(error)));
    }
}

void ServerStore::write()
{
    QJsonArray array;
    for (const Server &server : m_servers)
        array.append(server.toJson());
    const QByteArray data = QJsonDocument(array).toJson(QJsonDocument::Compact);
    if (m_keepAside) {
        // Never replace a file we could not read: the user's data stays beside the new one.
        if (!StoreFile::keepAside(m_url))
            throw UserError(
                tr("Couldn't keep the unreadable %1 aside, so it was not replaced.").arg(QFileInfo(m_url).fileName()));
        m_keepAside = false;
    }
    writeFileAtomically(m_url, data);
    m_unsaved = false;
    ++m_writes;
}

QList<Server> ServerStore::dedupe(const QList<Server> &servers, const QLoggingCategory *logger)
{
    QList<Server> kept;
    kept.reserve(servers.size());
    QSet<QUuid> seen;
    for (const Server &server : servers) {
        if (seen.contains(server.id)) {
            if (logger)
                qCCritical((*logger), "Dropped a second saved server with the id %s", qPrintable(uuidText(server.id)));
            continue;
        }
        seen.insert(server.id);
        kept.append(server);
    }
    return kept;
}
