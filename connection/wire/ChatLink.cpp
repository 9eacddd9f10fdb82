/*
 * Reads the daemon's records of chat links and linked messages from JSON, writes back those that
 * are sent on, and decides whether two sets of links agree. The records keep what the daemon sent,
 * expiry text included; only the comparison in sameLinks() interprets that text, by way of
 * matches() and expirySeconds(). Equality and hashing work on the stored text instead, so they are
 * stricter than sameLinks().
 */
#include "connection/wire/ChatLink.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

ChatLink::Peer ChatLink::Peer::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Peer{o.required<QString>("name"), o.required<QString>("server"), o.optional<RelayKeys>("keys")};
}

QJsonObject ChatLink::Peer::toJson() const
{
    return DaemonObjectWriter().put("name", name).put("server", server).put("keys", keys).object();
}

ChatLink ChatLink::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    ChatLink link;
    link.linkId = o.required<QString>("linkId");
    link.peer = o.required<Peer>("peer");
    link.send = o.required<bool>("send");
    link.receive = o.required<bool>("receive");
    link.images = o.required<bool>("images");
    link.files = o.required<bool>("files");
    link.ask = o.required<bool>("ask");
    // Not checked as a date here, so a link with unreadable expiry text still parses; toJson()
    // hands the same text back.
    link.expiresAt = o.optional<QString>("expiresAt");
    link.relay = o.optional<QString>("relay");
    return link;
}

QJsonObject ChatLink::toJson() const
{
    return DaemonObjectWriter()
        .put("linkId", linkId)
        .put("peer", peer)
        .put("send", send)
        .put("receive", receive)
        .put("images", images)
        .put("files", files)
        .put("ask", ask)
        .put("expiresAt", expiresAt)
        .put("relay", relay)
        .object();
}

// Differs from LinkMessage::Attachment by the optional path, so the two are not interchangeable
// although their other fields agree.
PeerFrom::Attachment PeerFrom::Attachment::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Attachment{o.required<QString>("name"), o.required<QString>("mime"), o.optional<qint64>("size"),
                      o.optional<QString>("path")};
}

PeerFrom PeerFrom::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    PeerFrom from;
    from.linkId = o.required<QString>("linkId");
    from.name = o.required<QString>("name");
    from.server = o.required<QString>("server");
    from.messageId = o.optional<QString>("messageId");
    // Stays unset when the field is absent, which == and the hash tell apart from an empty list.
    from.attachments = o.optional<QList<Attachment>>("attachments");
    return from;
}

LinkMessage::Attachment LinkMessage::Attachment::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Attachment{o.required<QString>("name"), o.required<QString>("mime"), o.optional<qint64>("size")};
}

LinkMessage LinkMessage::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    LinkMessage message;
    message.messageId = o.required<QString>("messageId");
    message.sessionId = o.required<QString>("sessionId");
    message.linkId = o.required<QString>("linkId");
    message.to = o.required<ChatLink::Peer>("to");
    message.ask = o.required<bool>("ask");
    message.textSize = o.optional<qint64>("textSize");
    // Three cases: text that is present is used, even beside a size; a size alone marks the text
    // as left out and leaves `text` empty; with neither, the text is asked for as required, so the
    // record counts as lacking a field. An empty text with textSize 0 is therefore not "left out",
    // while a missing text with textSize 0 is.
    if (const auto text = o.optional<QString>("text"))
        message.text = *text;
    else if (message.textSize)
        message.textLeftOut = true;
    else
        message.text = o.required<QString>("text");
    message.attachments = o.required<QList<Attachment>>("attachments");
    message.createdAt = o.optional<Date>("createdAt");
    message.status = o.optional<QString>("status");
    return message;
}

LinkPage LinkPage::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    // The list is required even for a page with no messages; `next` is unset on the last page.
    return LinkPage{o.required<QList<LinkMessage>>("messages"), o.optional<qint64>("next")};
}

PeerMessageOut PeerMessageOut::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    PeerMessageOut message;
    message.messageId = o.required<QString>("messageId");
    message.to = o.required<ChatLink::Peer>("to");
    message.linkId = o.optional<QString>("linkId");
    message.text = o.required<QString>("text");
    // Uses the attachment type of waiting messages, since a sent message carries name, type and
    // size but no path. Unlike in LinkMessage, the list may be absent.
    message.attachments = o.optional<QList<LinkMessage::Attachment>>("attachments");
    message.status = o.optional<QString>("status");
    return message;
}

LinkFile LinkFile::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return LinkFile{o.required<QString>("name"), o.required<QString>("mime"), o.required<QString>("data")};
}

QJsonObject LinkFile::toJson() const
{
    return DaemonObjectWriter().put("name", name).put("mime", mime).put("data", data).object();
}

namespace {

// An expiry as whole seconds since 1970 (halves away from zero); none for text that reads as
// no date.
std::optional<qint64> expirySeconds(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // The form with milliseconds is tried first and plain ISO as a fallback. Since the result is
    // an instant, "2030-01-01T12:00:00Z" and "2030-01-01T14:00:00+02:00" give the same number.
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // An expiry 1000.6 s after the epoch gives 1001 and so agrees with one written as exactly 1001
    // s; 1000.4 s gives 1000 and does not.
    return std::llround(double(at.toMSecsSinceEpoch()) / 1000.0);
}

// Compares every field of a link as == does, except that the expiry is compared by its rounded
// second. Missing and unreadable expiries both give none, so they match each other but no valid
// date. A field added to ChatLink has to be added here too, or a change in it goes unnoticed by
// sameLinks().
bool matches(const ChatLink &x, const ChatLink &y)
{
    return x.linkId == y.linkId && x.peer == y.peer && x.relay == y.relay && x.send == y.send && x.receive == y.receive
        && x.images == y.images && x.files == y.files && x.ask == y.ask
        && expirySeconds(x.expiresAt) == expirySeconds(y.expiresAt);
}

} // namespace

bool sameLinks(const QList<ChatLink> &held, const QList<ChatLink> &wanted)
{
    // Settles lists of different length before any link is compared, so a link that is only in
    // `wanted` shows up as a difference in size. Two empty lists are the same.
    if (held.size() != wanted.size())
        return false;
    // Searches the whole of `wanted` for each held link, because order does not count; the work
    // grows with the product of the two sizes.
    for (const ChatLink &link : held)
        if (std::none_of(wanted.begin(), wanted.end(), [&](const ChatLink &other) { return matches(link, other); }))
            return false;
    return true;
}

size_t qHash(const ChatLink::Peer &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.name, value.server, value.keys);
}
// Mixes in the expiry as text, in step with ==. Links that sameLinks() takes for equal can
// therefore have different hashes, so a hash lookup can't stand in for it.
size_t qHash(const ChatLink &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.linkId, value.peer, value.send, value.receive, value.images, value.files, value.ask,
                           value.expiresAt, value.relay);
}
size_t qHash(const PeerFrom::Attachment &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.name, value.mime, value.size, value.path);
}
size_t qHash(const PeerFrom &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.linkId, value.name, value.server, value.messageId, value.attachments);
}
size_t qHash(const LinkMessage::Attachment &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.name, value.mime, value.size);
}
// textSize and textLeftOut are not mixed in though == compares them. Equal messages still hash
// alike; messages that differ only in those two share a hash and are told apart by ==.
size_t qHash(const LinkMessage &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.messageId, value.sessionId, value.linkId, value.to, value.ask, value.text,
                           value.attachments, value.createdAt, value.status);
}
size_t qHash(const PeerMessageOut &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.messageId, value.to, value.linkId, value.text, value.attachments, value.status);
}
