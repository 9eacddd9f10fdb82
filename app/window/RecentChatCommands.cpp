/*
 * Builds the menu entries for recent chats and carries out what they ask for, from the rows the
 * caller passes in. The number in an item's id counts from 0, as chatAt() does, while its title
 * and key count from 1. step() takes no position: it looks up the app model's selection in the
 * rows and has the app model open a neighbour.
 */
#include "app/window/RecentChatCommands.h"

#include "app/model/AppModel.h"
#include "app/window/ShortcutTable.h"
#include "core/Defaults.h"

#include <QCoreApplication>

#include <algorithm>

namespace RecentChatCommands {

int limit(int count)
{
    return std::clamp(count, 1, 8);
}

int storedCount()
{
    // Cut to ±1000 before the cast, so a huge 64-bit value can't turn into some other int. A
    // stored 20 comes back as 20 here and becomes 8 in limit().
    return static_cast<int>(
        std::clamp<qint64>(Defaults::shared().integerValue(QString::fromLatin1(countKey)).value_or(defaultCount), -1000, 1000));
}

QList<MenuCommand> items(const QList<RecentChats::Row> &rows, int count)
{
    QList<MenuCommand> out;
    // One item per position, so the keys keep their places: a position without a chat is a
    // disabled "Recent Chat N".
    const int n = limit(count);
    for (int i = 0; i < n; ++i) {
        MenuCommand item;
        item.id = QStringLiteral("recent.%1").arg(i);
        const bool there = i < rows.size();
        item.title = there ? rows[i].session.title.value_or(QStringLiteral("New chat"))
                           : QStringLiteral("Recent Chat %1").arg(i + 1);
        item.shortcut = ShortcutTable::sequenceOrEmpty(QStringLiteral("⌃%1").arg(i + 1));
        item.enabled = there;
        out << item;
    }
    MenuCommand next;
    next.id = QStringLiteral("recent.next");
    next.title = QCoreApplication::translate("RecentChatCommands", "Next Recent Chat");
    next.shortcut = ShortcutTable::sequenceOrEmpty(QStringLiteral("⌃Tab"));
    next.enabled = !rows.isEmpty();
    MenuCommand previous;
    previous.id = QStringLiteral("recent.previous");
    previous.title = QCoreApplication::translate("RecentChatCommands", "Previous Recent Chat");
    previous.shortcut = ShortcutTable::sequenceOrEmpty(QStringLiteral("⌃⇧Tab"));
    previous.enabled = !rows.isEmpty();
    out << next << previous;
    return out;
}

std::optional<SessionSelection> chatAt(const QList<RecentChats::Row> &rows, int position)
{
    if (position < 0 || position >= rows.size())
        return std::nullopt;
    return rows[position].selection();
}

void step(int delta, const QList<RecentChats::Row> &rows, AppModel &app, const std::function<bool()> &terminalTakesKey)
{
    // Asked before the rows are looked at, so a focused terminal gets the key even when there are
    // no recent chats.
    if (terminalTakesKey && terminalTakesKey())
        return;
    if (rows.isEmpty())
        return;
    const int n = static_cast<int>(rows.size());
    int position = -1;
    if (const auto &selected = app.selection())
        for (int i = 0; i < n && position < 0; ++i)
            if (rows[i].selection() == *selected)
                position = i;
    int target;
    // The remainder of a negative number is negative in C++, hence the added n: of five rows, -1
    // from row 0 gives (-1 % 5 + 5) % 5 = 4.
    if (position < 0)
        target = delta > 0 ? 0 : n - 1;
    else
        target = ((position + delta) % n + n) % n;
    app.openChat(rows[target].selection());
}

} // namespace RecentChatCommands
