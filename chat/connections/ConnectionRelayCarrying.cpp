// Carrying the messages agents send over links: the checks a message passes, asking the person
// first where the connection wants it, fetching the attachments from the sending daemon,
// delivering into the receiving chat, acknowledging, and holding a message while its receiving
// server is away.

#include "chat/connections/ConnectionRelay.h"

#include "chat/connections/RelayHost.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"

#include <QCryptographicHash>
#include <QPointer>

#include <algorithm>

namespace {

// The daemon's answers that refuse a relayed message.
bool isRefusal(int code)
{
    return code == -32009 || code == -32008;
}

bool isImage(const QString &mime)
{
    return mime.trimmed().toLower().startsWith(QLatin1String("image/"));
}

// The size of a file's content, which the daemons send in Base64.
qint64 contentSize(const QString &data)
{
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        return decoded.decoded.size();
    return data.size();
}

// The message text of a daemon's error reply.
QString replyText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CoreError &error) {
        return error.text();
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return QString();
    }
}

const QString largeText = QStringLiteral("An attachment is larger than 25 MB.");

} // namespace

bool ConnectionRelay::hasEndOn(const QUuid &serverID) const
{
    if (!m_host)
        return false;
    const auto &all = m_host->chatConnections().connections();
    return std::any_of(all.begin(), all.end(), [&](const ChatConnection &c) { return c.hasEndOn(serverID); });
}

QByteArray ConnectionRelay::contentHash(const LinkMessage &message)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        hash.addData(QByteArray::number(bytes.size()) + ':');
        hash.addData(bytes);
    };
    add(message.text);
    for (const LinkMessage::Attachment &a : message.attachments) {
        add(a.name);
        add(a.mime);
        add(a.size ? QString::number(*a.size) : QStringLiteral("-"));
    }
    return hash.result();
}

std::optional<QString> ConnectionRelay::attachmentRefusal(const ChatConnection &connection, const LinkMessage &message)
{
    if (message.attachments.size() > mostFiles)
        return QStringLiteral("A message may carry at most %1 files.").arg(mostFiles);
    for (const LinkMessage::Attachment &a : message.attachments) {
        if (isImage(a.mime) && !connection.images)
            return QStringLiteral("Images aren't allowed on this connection.");
        if (!isImage(a.mime) && !connection.files)
            return QStringLiteral("Files aren't allowed on this connection.");
        if (a.size && *a.size > largestFile)
            return largeText;
    }
    return std::nullopt;
}

std::optional<QString> ConnectionRelay::fileRefusal(const LinkFile &file, const LinkMessage::Attachment &declared)
{
    const qint64 size = contentSize(file.data);
    if (size > largestFile)
        return largeText;
    // The content must be what was announced (and, for an asked message, what was allowed).
    if ((declared.size && *declared.size != size) || file.mime != declared.mime)
        return QStringLiteral("An attachment isn't the one the message announced.");
    return std::nullopt;
}

QCoro::Task<void> ConnectionRelay::fetchPending(QUuid serverID)
{
    if (!m_host || !readyForLinks(serverID))
        co_return;
    QPointer<ConnectionRelay> self(this);
    // A page at a time, each message's text fetched as it is carried: however much waits, no
    // answer is larger than a page (a daemon that doesn't page answers everything at once).
    std::optional<qint64> after;
    do {
        LinkPage page;
        try {
            page = co_await m_host->connection(serverID).linksPending(true, after);
        } catch (const std::exception &error) {
            // Asked again on the next trigger.
            qCDebug(lcConnections, "waiting link messages couldn't be read: %s", qUtf8Printable(errorText(error)));
            co_return;
        }
        for (const LinkMessage &message : page.messages) {
            if (!self || !m_host || !readyForLinks(serverID))
                co_return;
            co_await handle(message, serverID);
        }
        if (!self || !m_host || (page.next && after && *page.next <= *after))
            co_return;
        after = page.next;
    } while (after);
}

QCoro::Task<void> ConnectionRelay::handle(LinkMessage message, QUuid serverID)
{
    if (!m_host || m_carrying.contains(message.messageId))
        co_return;
    ChatConnectionLibrary &store = m_host->chatConnections();
    const auto connection = store.connection(message.linkId);
    if (!connection) {
        QSet<QString> &links = m_unknownLinks[serverID];
        if (!links.contains(message.linkId)) {
            links.insert(message.linkId);
            qCInfo(lcConnections, "A message waits on a connection this device doesn't know: %s", qUtf8Printable(message.linkId));
            Q_EMIT unknownLinksChanged();
        }
        co_return;
    }
    if (auto it = m_unknownLinks.find(serverID); it != m_unknownLinks.end() && it->remove(message.linkId))
        Q_EMIT unknownLinksChanged();
    const auto ends = connection->ends(serverID, message.sessionId);
    if (!ends)
        co_return;
    const auto &[from, to] = *ends;
    if (!connection->isLive(Clock::current().now()) || !connection->sends(from))
        co_return;
    if (message.withoutText()) {
        // A page's record: the message comes whole now, as its files do when it is carried.
        QPointer<ConnectionRelay> self(this);
        const QString id = message.messageId;
        try {
            message = co_await m_host->connection(serverID).linksMessage(id);
        } catch (const std::exception &error) {
            // Asked again on the next trigger (an acknowledged one is listed no more).
            qCDebug(lcConnections, "a waiting link message couldn't be read: %s", qUtf8Printable(errorText(error)));
            co_return;
        }
        if (!self || !m_host || m_carrying.contains(id) || message.withoutText()
            || (message.status && *message.status != QLatin1String("pending")))
            co_return;
    }

    // The connection's rules on attachments hold here, whatever the sending daemon let through,
    // and before anyone is asked.
    if (const auto refusal = attachmentRefusal(*connection, message)) {
        m_carrying.insert(message.messageId);
        co_await refuse(message, serverID, to, connection->id, from.title, *refusal);
        co_return;
    }

    const QString fromServer = serverNameOr(serverID, QStringLiteral("a server"));
    const QString toServer = serverNameOr(to.serverID, QStringLiteral("another server"));
    const auto allowed = m_allowed.constFind(message.messageId);
    // An approval holds only for the text and attachments the person saw.
    const bool isAllowed = allowed != m_allowed.cend() && *allowed == contentHash(message);
    if ((!message.ask && !connection->ask) || isAllowed) {
        co_await carry(message, serverID, to, connection->id, from.title);
        co_return;
    }
    if (std::any_of(m_asks.begin(), m_asks.end(), [&](const Ask &a) { return a.message.messageId == message.messageId; }))
        co_return;
    QList<Ask> asks = m_asks;
    asks << Ask{message, serverID, connection->id, from.title, fromServer, to.title, toServer};
    setAsks(std::move(asks));
    recordTraffic(message, connection->id, from.title, to.title, QStringLiteral("waiting"), serverID);
}

QCoro::Task<void> ConnectionRelay::refuse(LinkMessage message, QUuid fromServerID, ChatConnection::End to, QString connectionID,
                                          QString fromTitle, QString reason)
{
    m_allowed.remove(message.messageId);
    recordTraffic(message, connectionID, fromTitle, to.title, QStringLiteral("refused"), fromServerID);
    QPointer<ConnectionRelay> self(this);
    if (m_host) {
        QPointer<ServerConnection> sender(&m_host->connection(fromServerID));
        try {
            co_await sender->linksAck(message.messageId, QStringLiteral("refused"), reason);
        } catch (const std::exception &error) {
            // Should the daemon offer it again, it is handled as a new message.
            qCDebug(lcConnections, "a refusal wasn't acknowledged: %s", qUtf8Printable(errorText(error)));
        }
    }
    if (self)
        m_carrying.remove(message.messageId);
}

QCoro::Task<void> ConnectionRelay::carry(LinkMessage message, QUuid fromServerID, ChatConnection::End to, QString connectionID,
                                         QString fromTitle)
{
    if (!m_host)
        co_return;
    const QString id = message.messageId;
    m_carrying.insert(id);
    QPointer<ConnectionRelay> self(this);
    QPointer<ServerConnection> sender(&m_host->connection(fromServerID));
    QPointer<ServerConnection> receiver(&m_host->connection(to.serverID));

    co_await receiver->connect(false);
    if (!self)
        co_return;
    if (!receiver || !receiver->state().is(ServerConnection::State::Kind::connected)) {
        hold(message, fromServerID, to);
        m_carrying.remove(id);
        co_return;
    }

    const Duration limit = seconds(carryDeadlineSeconds);
    std::exception_ptr failure;
    std::optional<QString> refusal;
    try {
        QList<LinkFile> files;
        for (qsizetype i = 0; i < message.attachments.size() && !refusal; ++i) {
            if (!sender)
                throw CoreError::notConnected();
            LinkFile file = co_await sender->linksFetch(id, i, limit);
            refusal = fileRefusal(file, message.attachments.at(i));
            files << std::move(file);
        }
        if (!refusal) {
            if (!receiver)
                throw CoreError::notConnected();
            co_await receiver->linksDeliver(to.sessionID, id, message.linkId, message.text, std::move(files), limit);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (refusal) {
        co_await refuse(message, fromServerID, to, connectionID, fromTitle, *refusal);
        co_return;
    }
    if (!failure) {
        m_allowed.remove(id);
        recordTraffic(message, connectionID, fromTitle, to.title, QStringLiteral("delivered"), fromServerID);
        if (sender) {
            try {
                co_await sender->linksAck(id, QStringLiteral("delivered"), std::nullopt);
            } catch (const std::exception &error) {
                qCDebug(lcConnections, "a delivery wasn't acknowledged: %s", qUtf8Printable(errorText(error)));
            }
        }
        if (self)
            m_carrying.remove(id);
        co_return;
    }
    const auto code = daemonErrorCode(failure);
    if (code && isRefusal(*code)) {
        co_await refuse(message, fromServerID, to, connectionID, fromTitle, replyText(failure));
        co_return;
    }
    if (code) {
        // Another daemon answer: dropped here; the daemon offers the message again later.
        m_allowed.remove(id);
        m_carrying.remove(id);
        qCInfo(lcConnections, "a link message wasn't carried: the daemon answered %d", *code);
        co_return;
    }
    // No session, a lost link, a passed deadline or an unreadable reply: held for the
    // receiving server's next hello.
    hold(message, fromServerID, to);
    m_carrying.remove(id);
}

void ConnectionRelay::hold(const LinkMessage &message, const QUuid &fromServerID, const ChatConnection::End &to)
{
    m_waiting[to.serverID].insert(message.messageId, Held{message, fromServerID});
}
