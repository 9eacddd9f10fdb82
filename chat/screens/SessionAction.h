#pragma once

// One action on a chat or on one of a server's openings (terminal, Files view, port forward), as
// menus, buttons and sheets raise it for the action host to ask about, present or carry out.

#include "app/model/SessionSelection.h"
#include "chat/screens/AgentSwitch.h"
#include "files/FilesItem.h"
#include "forwards/SavedForward.h"

#include <QString>

#include <optional>
#include <type_traits>
#include <variant>

namespace SessionActions {
struct Rename {
    SessionSelection chat;
    QString title;
    bool operator==(const Rename &) const = default;
};
struct Settings {
    SessionSelection chat;
    bool operator==(const Settings &) const = default;
};
struct SwitchAgent {
    AgentSwitch change;
    bool operator==(const SwitchAgent &) const = default;
};
struct Move {
    SessionSelection chat;
    QString folder;
    bool operator==(const Move &) const = default;
};
struct Stop {
    SessionSelection chat;
    bool operator==(const Stop &) const = default;
};
struct Close {
    SessionSelection chat;
    bool working = false;
    bool operator==(const Close &) const = default;
};
struct Archive {
    SessionSelection chat;
    bool working = false;
    bool operator==(const Archive &) const = default;
};
struct Fork {
    SessionSelection chat;
    bool operator==(const Fork &) const = default;
};
struct Restore {
    SessionSelection chat;
    bool operator==(const Restore &) const = default;
};
// An archived chat deleted for good: its title and its server's name.
struct Delete {
    SessionSelection chat;
    QString title;
    QString serverName;
    bool operator==(const Delete &) const = default;
};
// A live chat deleted: its title.
struct DeleteChat {
    SessionSelection chat;
    QString title;
    bool operator==(const DeleteChat &) const = default;
};
struct RenameTerminal {
    TerminalSelection terminal;
    QString title;
    bool operator==(const RenameTerminal &) const = default;
};
// `busy`: a program runs in the terminal (and it has not ended); `program`: its name when known.
struct CloseTerminal {
    TerminalSelection terminal;
    QString title;
    bool busy = false;
    std::optional<QString> program;
    bool operator==(const CloseTerminal &) const = default;
};
struct RenameFiles {
    FilesSelection files;
    QString name;
    bool operator==(const RenameFiles &) const = default;
};
struct CloseFiles {
    FilesSelection files;
    bool operator==(const CloseFiles &) const = default;
};
struct RenameForward {
    ForwardSelection forward;
    QString name;
    bool operator==(const RenameForward &) const = default;
};
struct DeleteForward {
    ForwardSelection forward;
    QString name;
    bool operator==(const DeleteForward &) const = default;
};
// `editing`: the id of the saved connection the sheet edits; empty for a new one.
struct Connect {
    SessionSelection chat;
    QString editing = {};
    bool operator==(const Connect &) const = default;
};
struct Connections {
    SessionSelection chat;
    bool operator==(const Connections &) const = default;
};
struct Look {
    SessionSelection chat;
    bool operator==(const Look &) const = default;
};
} // namespace SessionActions

// The action value: one of the twenty cases above, in this order.
struct SessionAction {
    using Case = std::variant<SessionActions::Rename, SessionActions::Settings, SessionActions::SwitchAgent, SessionActions::Move,
                              SessionActions::Stop, SessionActions::Close, SessionActions::Archive, SessionActions::Fork,
                              SessionActions::Restore, SessionActions::Delete, SessionActions::DeleteChat,
                              SessionActions::RenameTerminal, SessionActions::CloseTerminal, SessionActions::RenameFiles,
                              SessionActions::CloseFiles, SessionActions::RenameForward, SessionActions::DeleteForward,
                              SessionActions::Connect, SessionActions::Connections, SessionActions::Look>;
    Case value;

    template <typename T>
    requires(!std::is_same_v<std::decay_t<T>, SessionAction>) SessionAction(T c) : value(std::move(c)) {}

    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&value);
    }
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }

    // A fixed prefix per case and the target's id (chat, terminal, agent switch, or the upper-case
    // UUID of a Files view or forward); titles, flags and the server take no part.
    QString id() const;
    // The chat the action is about, for the chat cases (the switch's chat for an agent switch).
    std::optional<SessionSelection> chat() const;

    bool operator==(const SessionAction &) const = default;
};

// A saved item's id as actions name it: the hyphenated upper-case form.
QString upperUuid(const QUuid &id);
