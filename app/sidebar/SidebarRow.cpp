/*
 * Maps a row's kind to the fixed text that views compare with, so a text changed here has to
 * change in the views that read it too.
 */
#include "app/sidebar/SidebarRow.h"

QString SidebarRow::kindName(Kind kind)
{
    // Without a default label a compiler can warn when a new kind has no text; a value outside the
    // enumerators falls through to the empty string.
    switch (kind) {
    case Kind::group:
        return QStringLiteral("group");
    case Kind::server:
        return QStringLiteral("server");
    case Kind::forwardsSummary:
        return QStringLiteral("forwardsSummary");
    case Kind::loginNotice:
        return QStringLiteral("loginNotice");
    case Kind::sandboxNotice:
        return QStringLiteral("sandboxNotice");
    case Kind::lingerNotice:
        return QStringLiteral("lingerNotice");
    case Kind::draft:
        return QStringLiteral("draft");
    case Kind::files:
        return QStringLiteral("files");
    case Kind::browser:
        return QStringLiteral("browser");
    case Kind::chat:
        return QStringLiteral("chat");
    case Kind::terminal:
        return QStringLiteral("terminal");
    case Kind::forwardsGroup:
        return QStringLiteral("forwardsGroup");
    case Kind::forward:
        return QStringLiteral("forward");
    case Kind::pageForward:
        return QStringLiteral("pageForward");
    case Kind::archivedGroup:
        return QStringLiteral("archivedGroup");
    case Kind::vpn:
        return QStringLiteral("vpn");
    }
    return {};
}
