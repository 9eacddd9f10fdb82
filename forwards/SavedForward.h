#pragma once

// One saved port forward of a server, and how a local change of the forward list is reported.
// The store reads the id and the server of each forward; the other members of its JSON object
// (kind, ports, hosts, automatic start) travel unchanged, so nothing is lost on a rewrite.

#include <QJsonObject>
#include <QUuid>

struct SavedForward {
    QUuid id;
    QUuid serverID;
    // Every member of the saved object, "id" and "serverID" included.
    QJsonObject fields;

    // Needs "id" and "serverID" as UUID texts; throws DecodeError.
    static SavedForward fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const SavedForward &) const = default;
};

// A local change of the forward list, for account sync.
struct ForwardChange {
    enum class Kind { saved, removed };
    Kind kind = Kind::saved;
    SavedForward forward; // saved
    QUuid id;             // removed
    bool operator==(const ForwardChange &) const = default;
};

// One saved port forward of a server: the main window's forward selection.
struct ForwardSelection {
    QUuid serverID;
    QUuid forwardID;
    bool operator==(const ForwardSelection &) const = default;
};

// What the port forward editor edits: a new forward on a server, or a saved forward.
struct ForwardEditing {
    enum class Kind { create, edit };
    Kind kind = Kind::create;
    QUuid id; // the server for create, the forward for edit
    static ForwardEditing newForward(const QUuid &serverID) { return {Kind::create, serverID}; }
    static ForwardEditing edit(const QUuid &forwardID) { return {Kind::edit, forwardID}; }
    bool operator==(const ForwardEditing &) const = default;
};
