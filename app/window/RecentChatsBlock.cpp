/*
 * Turns the fold state, counts and texts a caller passes in into the strings and title weight to
 * show, keeping no state of its own.
 */
#include "app/window/RecentChatsBlock.h"

#include <QCoreApplication>
#include <QStringList>

namespace RecentChatsBlock {

QString mark(bool folded, int needing)
{
    if (!folded || needing < 1)
        return {};
    return needing == 1 ? QStringLiteral("!") : QStringLiteral("! %1").arg(needing);
}

QString markLabel(int needing)
{
    return needing == 1 ? QCoreApplication::translate("RecentChatsBlock", "1 needs you")
                        : QCoreApplication::translate("RecentChatsBlock", "%1 need you").arg(needing);
}

QString headerHint(bool folded)
{
    return folded ? QCoreApplication::translate("RecentChatsBlock", "Shows recent chats")
                  : QCoreApplication::translate("RecentChatsBlock", "Hides recent chats");
}

QString title(const std::optional<QString> &chatTitle)
{
    return chatTitle.value_or(QStringLiteral("New chat"));
}

Weight titleWeight(bool unread, bool current)
{
    // Unread is tested first, so a chat that is both unread and current is semibold.
    if (unread)
        return Weight::semibold;
    return current ? Weight::medium : Weight::regular;
}

QString rowLabel(const QString &title, const QString &serverName, const QString &spokenStatus)
{
    QStringList parts;
    // Empty texts are skipped so that no stray separator is read out: "Fix", "" and "Idle" give
    // "Fix, Idle".
    for (const QString &part : {title, serverName, spokenStatus})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(", "));
}

} // namespace RecentChatsBlock
