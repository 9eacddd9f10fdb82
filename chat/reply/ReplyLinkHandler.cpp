/*
 * Chooses one action for a clicked link and leaves carrying it out to the caller. Refused schemes
 * drop out first, then ReplyLink::classify separates server files from web addresses, and
 * linkOpening has the last word on the latter.
 */
#include "chat/reply/ReplyLinkHandler.h"

#include "chat/reply/ReplyLink.h"
#include "chat/reply/ReplyTextActions.h"
#include "chat/transcript/LinkOpening.h"

#include <QHostAddress>

std::optional<int> ReplyLinkHandler::localPort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    const bool local = host == QStringLiteral("localhost") || host.endsWith(QStringLiteral(".localhost"))
        || QHostAddress(host).isLoopback();
    if (!local)
        return std::nullopt;
    return url.port(scheme == QStringLiteral("https") ? 443 : 80);
}

ReplyLinkAction ReplyLinkHandler::decide(const QUrl &url, const QString &cwd, const std::optional<QString> &home, bool inChat)
{
    using Kind = ReplyLinkAction::Kind;
    if (const auto path = showInFilesPath(url))
        return {Kind::showInFiles, url, *path};
    // Script links and this app's own addresses never open from agent text, not even as paths.
    const QString scheme = url.scheme().toLower();
    // Must run before classify, which would read "javascript:x" as a relative path because it has
    // no "://".
    if (!scheme.isEmpty() && scheme != QStringLiteral("file") && linkOpening(url) == LinkOpening::never)
        return {Kind::nothing, url, {}};
    const ReplyLink link = ReplyLink::classify(url, cwd, home);
    if (const auto *file = link.asServerFile())
        return {Kind::serverFile, url, file->path};
    const auto *web = link.asWeb();
    if (!web)
        return {Kind::nothing, url, {}};
    // Server addresses are taken here before linkOpening can send them to the system.
    if (inChat && localPort(web->url))
        return {Kind::browserBeside, web->url, {}};
    switch (linkOpening(web->url)) {
    case LinkOpening::open:
        return {Kind::system, web->url, {}};
    case LinkOpening::confirm:
        return {Kind::ask, web->url, {}};
    case LinkOpening::never:
        break;
    }
    return {Kind::nothing, web->url, {}};
}
