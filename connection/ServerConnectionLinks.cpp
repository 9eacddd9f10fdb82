// The "links" requests of a server connection: the chats' links, the messages waiting on them,
// their attachments, deliveries and acknowledgements. (Each record is named before it is handed
// to a co_await: g++ 12 destroys a braced temporary inside one twice.)

#include "connection/ServerConnection.h"

#include "connection/wire/ChatLink.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/RequestParams.h"

using M = DaemonMethods;

// The method's name and reply type come from the same DaemonMethods entry, here as in the calls
// below, so a reply isn't decoded as that of another method. Only the links are handed on from the
// reply.
QCoro::Task<QList<ChatLink>> ServerConnection::linksGet(QString sessionId)
{
    SessionParams params{sessionId};
    const auto reply = co_await request<M::LinksGet::Reply>(QString::fromLatin1(M::LinksGet::name), std::move(params));
    co_return reply.links;
}

// The list returned is the one in the daemon's reply, not the argument, which has been moved into
// the params.
QCoro::Task<QList<ChatLink>> ServerConnection::linksSet(QString sessionId, QList<ChatLink> links)
{
    M::LinksSet::Params params{sessionId, std::move(links)};
    const auto reply = co_await request<M::LinksSet::Reply>(QString::fromLatin1(M::LinksSet::name), std::move(params));
    co_return reply.links;
}

// Returns the whole page instead of one field. An empty `after` is passed on as it is.
QCoro::Task<LinkPage> ServerConnection::linksPending(bool watch, std::optional<qint64> after)
{
    M::LinksPending::Params params{watch, after};
    LinkPage page = co_await request<M::LinksPending::Reply>(QString::fromLatin1(M::LinksPending::name), std::move(params));
    co_return page;
}

QCoro::Task<LinkMessage> ServerConnection::linksMessage(QString messageId)
{
    M::LinksMessage::Params params{messageId};
    const auto reply = co_await request<M::LinksMessage::Reply>(QString::fromLatin1(M::LinksMessage::name), std::move(params));
    co_return reply.message;
}

// Uses sideCall with the caller's own time limit, where the calls above go through request and
// take none.
QCoro::Task<LinkFile> ServerConnection::linksFetch(QString messageId, qint64 attachment, Duration limit)
{
    M::LinksFetch::Params params{messageId, attachment};
    LinkFile file = co_await sideCall<LinkFile>(QString::fromLatin1(M::LinksFetch::name), std::move(params), limit);
    co_return file;
}

// The attachments are moved into the params, so a large file isn't copied again here. A false
// result is the daemon's own answer and not a failed call.
QCoro::Task<bool> ServerConnection::linksDeliver(QString sessionId, QString messageId, QString linkId, QString text,
                                                 QList<LinkFile> attachments, Duration limit)
{
    M::LinksDeliver::Params params{sessionId, messageId, linkId, text, std::move(attachments)};
    const auto reply = co_await sideCall<M::LinksDeliver::Reply>(QString::fromLatin1(M::LinksDeliver::name), std::move(params),
                                                                 limit);
    co_return reply.delivered;
}

// Both the reason sent and the status returned may be absent, and neither is filled in here.
QCoro::Task<std::optional<QString>> ServerConnection::linksAck(QString messageId, QString result, std::optional<QString> reason)
{
    M::LinksAck::Params params{messageId, result, reason};
    const auto reply = co_await request<M::LinksAck::Reply>(QString::fromLatin1(M::LinksAck::name), std::move(params));
    co_return reply.status;
}
