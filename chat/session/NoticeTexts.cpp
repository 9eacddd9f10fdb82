/*
 * Turns changes in a chat's links and the daemon's notices into the words shown to the user.
 * connectionsSummary and gainedLinks both start from linkChanges, so the sentences and the
 * returned ids rest on the same comparison. noticeKind picks a status line, with its symbol from
 * noticeSymbol, or an agent warning, with its text from warningText. No state is kept between
 * calls.
 */
#include "chat/session/NoticeTexts.h"

#include <QSet>

namespace {

struct LinkChanges {
    QList<ChatLink> canSend;
    QList<ChatLink> canReceive;
    QList<ChatLink> removed;
};

// Links are compared by linkId alone, so one present in both lists is left out even if its send or
// receive flag differs. With old ids 1 and 2 and new ids 2 and 3, link 3 is gained and link 1 is
// removed.
LinkChanges linkChanges(const QList<ChatLink> &oldLinks, const QList<ChatLink> &newLinks)
{
    QSet<QString> oldIDs;
    for (const auto &link : oldLinks)
        oldIDs.insert(link.linkId);
    QSet<QString> newIDs;
    for (const auto &link : newLinks)
        newIDs.insert(link.linkId);

    LinkChanges changes;
    for (const auto &link : newLinks) {
        if (oldIDs.contains(link.linkId))
            continue;
        // A link that can do both goes into canSend only, so it is not named in two sentences; a
        // new link with neither flag is left out.
        if (link.send)
            changes.canSend.append(link);
        else if (link.receive)
            changes.canReceive.append(link);
    }
    for (const auto &link : oldLinks) {
        if (!newIDs.contains(link.linkId))
            changes.removed.append(link);
    }
    return changes;
}

} // namespace

QString peerList(const QList<ChatLink> &links)
{
    QStringList names;
    for (const auto &link : links)
        names.append(link.peer.name + QStringLiteral(" on ") + link.peer.server);
    // value(0) gives an empty string for an empty list, which takeLast below could not handle.
    if (names.size() < 2)
        return names.value(0);
    const auto last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

std::optional<QString> connectionsSummary(const QList<ChatLink> &oldLinks, const QList<ChatLink> &newLinks)
{
    const auto changes = linkChanges(oldLinks, newLinks);
    QStringList sentences;
    if (!changes.canSend.isEmpty())
        sentences.append(QStringLiteral("This chat can now message ") + peerList(changes.canSend) + u'.');
    if (!changes.canReceive.isEmpty())
        sentences.append(peerList(changes.canReceive) + QStringLiteral(" can now message this chat."));
    if (!changes.removed.isEmpty())
        sentences.append(QStringLiteral("This chat is no longer connected to ") + peerList(changes.removed) + u'.');
    if (sentences.isEmpty())
        return std::nullopt;
    return sentences.join(u' ');
}

QStringList gainedLinks(const QList<ChatLink> &oldLinks, const QList<ChatLink> &newLinks)
{
    const auto changes = linkChanges(oldLinks, newLinks);
    QStringList ids;
    for (const auto &link : changes.canSend)
        ids.append(link.linkId);
    for (const auto &link : changes.canReceive)
        ids.append(link.linkId);
    return ids;
}

QString noticeSymbol(const std::optional<QString> &kind)
{
    // An absent kind equals none of these strings and falls through to the info symbol, as an
    // unknown kind does.
    if (kind == QLatin1String("auto_compact"))
        return QStringLiteral("arrow.down.right.and.arrow.up.left");
    if (kind == QLatin1String("reopened"))
        return QStringLiteral("arrow.clockwise");
    if (kind == QLatin1String("daemon_restarted"))
        return QStringLiteral("stop.circle");
    if (kind == QLatin1String("choice_unavailable"))
        return QStringLiteral("arrow.left.arrow.right");
    if (kind == QLatin1String("agent_updated"))
        return QStringLiteral("arrow.up.circle");
    return QStringLiteral("info.circle");
}

QString warningText(const QString &text)
{
    QString rest = text.trimmed();
    const QLatin1String prefix("Warning: ");
    // The prefix goes first so that the phrase tested next is found with or without it. Only one
    // prefix is removed.
    if (rest.startsWith(prefix))
        rest = rest.mid(prefix.size());
    if (rest.startsWith(QLatin1String("Falling back from WebSockets")))
        return QStringLiteral("The connection to OpenAI dropped, so Codex switched to HTTPS and kept going.");
    return rest;
}

NoticeItem::Kind noticeKind(const QString &level, const QString &text, const std::optional<QString> &kind)
{
    // A notice with a kind stays a status line at any level, and its text is then shown as it
    // came, without warningText.
    if (level != QLatin1String("info") && !kind)
        return NoticeItem::AgentWarning{warningText(text)};
    return NoticeItem::Status{text, noticeSymbol(kind)};
}
