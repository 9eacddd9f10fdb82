#pragma once

// One entry of a menu as the menu bar draws it: a command with its title, key sequence, enabled
// and check state, a divider, or a submenu; and a menu of them.

#include <QList>
#include <QString>

struct MenuCommand {
    enum class Kind { command, divider, submenu, section };
    Kind kind = Kind::command;
    QString id;
    // Shown as it is: outside text (a chat's title) keeps its characters; the menu bar doubles "&".
    QString title;
    // Qt's portable key sequence; empty when none.
    QString shortcut;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    QString symbol;
    QList<MenuCommand> items; // submenu only

    static MenuCommand divider() { return {Kind::divider, {}, {}, {}, false, false, false, {}, {}}; }
    // A heading line inside a menu; never chosen.
    static MenuCommand section(QString title) { return {Kind::section, {}, std::move(title), {}, false, false, false, {}, {}}; }
    bool operator==(const MenuCommand &) const = default;
};

struct Menu {
    QString id;
    QString title;
    QList<MenuCommand> items;
    bool operator==(const Menu &) const = default;
};
