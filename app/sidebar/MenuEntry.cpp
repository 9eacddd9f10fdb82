/*
 * Turns menu entries into nested maps for the views, and into a flat list of action words. Both
 * walk into submenus by calling themselves.
 */
#include "app/sidebar/MenuEntry.h"

QVariantMap MenuEntry::toVariant() const
{
    // Indexed by the numeric value of kind, so the order here must match the Kind enum, and a new
    // kind needs a word here.
    static const char *kinds[] = {"button", "divider", "toggle", "submenu"};
    return {{QStringLiteral("kind"), QString::fromLatin1(kinds[static_cast<int>(kind)])},
            {QStringLiteral("action"), action},
            {QStringLiteral("text"), text},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("key"), key},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("destructive"), destructive},
            {QStringLiteral("checked"), checked},
            {QStringLiteral("entries"), toVariant(entries)}};
}

QVariantList MenuEntry::toVariant(const QList<MenuEntry> &entries)
{
    QVariantList out;
    for (const MenuEntry &entry : entries)
        out.append(entry.toVariant());
    return out;
}

QStringList MenuEntry::actions(const QList<MenuEntry> &entries)
{
    QStringList out;
    for (const MenuEntry &entry : entries) {
        if (entry.kind == Kind::divider) {
            out << QStringLiteral("-");
            continue;
        }
        out << entry.action;
        // A submenu's own word comes first, then those of its entries, at the same level.
        if (entry.kind == Kind::submenu)
            out += actions(entry.entries);
    }
    return out;
}
