#pragma once

// One selectable row of the main window's sidebar: a server's own row, a chat, the draft chat, a
// terminal, a Files view, a browser entry, a port forward, or one of the app pages.

#include "app/model/AppModel.h"
#include "app/model/SessionSelection.h"
#include "browser/BrowserItem.h"
#include "files/FilesItem.h"
#include "forwards/SavedForward.h"

#include <QString>
#include <QUuid>

#include <variant>

class SidebarItem {
public:
    struct Server {
        QUuid id;
        bool operator==(const Server &) const = default;
    };
    struct Draft {
        bool operator==(const Draft &) const = default;
    };
    // In declaration order; the position is part of the hash.
    enum class Kind { server, session, draft, terminal, files, browser, forward, page };
    using Value = std::variant<Server, SessionSelection, Draft, TerminalSelection, FilesSelection, BrowserSelection,
                               ForwardSelection, AppModel::Page>;

    // A server's row of the null id; items are made by the named constructors below.
    SidebarItem() = default;
    static SidebarItem server(const QUuid &id) { return SidebarItem(Server{id}); }
    static SidebarItem session(const SessionSelection &chat) { return SidebarItem(chat); }
    static SidebarItem draft() { return SidebarItem(Draft{}); }
    static SidebarItem terminal(const TerminalSelection &terminal) { return SidebarItem(terminal); }
    static SidebarItem files(const FilesSelection &files) { return SidebarItem(files); }
    static SidebarItem browser(const BrowserSelection &browser) { return SidebarItem(browser); }
    static SidebarItem forward(const ForwardSelection &forward) { return SidebarItem(forward); }
    static SidebarItem page(AppModel::Page page) { return SidebarItem(page); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    const Value &value() const { return m_value; }
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&m_value);
    }

    // A text naming the item, equal for equal items and different otherwise, for views that
    // compare rows with the current item: "server:<UUID>", "session:<UUID>/<chat id>", "draft",
    // "terminal:<UUID>/<terminal id>", "files:<UUID>/<UUID>", "browser:…", "forward:…", "page:keys".
    QString key() const;

    bool operator==(const SidebarItem &) const = default;

private:
    explicit SidebarItem(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

size_t qHash(const SidebarItem &item, size_t seed = 0) noexcept;
