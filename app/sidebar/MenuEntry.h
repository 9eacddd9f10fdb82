#pragma once

// One entry of a menu a sidebar or overview model lays out for its view: a button (its action
// word, text, symbol and plain-letter key), a divider, a toggle, or a submenu's title.

#include <QList>
#include <QStringList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

struct MenuEntry {
    enum class Kind { button, divider, toggle, submenu };
    Kind kind = Kind::button;
    // The word the view hands back to run the entry.
    QString action;
    QString text;
    QString symbol;
    // A plain letter pressed while the menu is open; empty for none.
    QString key;
    bool enabled = true;
    bool destructive = false;
    bool checked = false;
    // A submenu's entries.
    QList<MenuEntry> entries;

    static MenuEntry button(QString action, QString text, QString symbol, QString key = {})
    {
        MenuEntry e;
        e.action = std::move(action);
        e.text = std::move(text);
        e.symbol = std::move(symbol);
        e.key = std::move(key);
        return e;
    }
    static MenuEntry divider()
    {
        MenuEntry e;
        e.kind = Kind::divider;
        return e;
    }

    // For the view: kind ("button", "divider", "toggle", "submenu"), action, text, symbol, key,
    // enabled, destructive, checked and entries.
    QVariantMap toVariant() const;
    static QVariantList toVariant(const QList<MenuEntry> &entries);
    // The actions of the entries in order, submenus' entries inside; "-" for a divider.
    static QStringList actions(const QList<MenuEntry> &entries);
};
