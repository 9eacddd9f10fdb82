#pragma once

// One saved port forward of a server, how a local change of the forward list is reported, and
// every text the app words from a forward: titles, explanations, route lines, addresses and the
// link that opens a local forward.

#include "core/Date.h"
#include "core/ssh/PortForward.h"

#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <optional>

struct SavedForward {
    enum class Kind { local, dynamic, remote };

    QUuid id = QUuid::createUuid();
    QUuid serverID;
    QString name;
    Kind kind = Kind::local;
    // Where the listening side binds: here for local and dynamic, on the server for remote.
    // "0.0.0.0" means every interface; anything else counts as loopback only in the texts.
    QString listenHost;
    qint64 listenPort = 0;
    // Where connections go (local: as the server sees it; remote: as this device sees it).
    // A dynamic forward has none.
    QString targetHost;
    qint64 targetPort = 0;
    bool startAutomatically = false;
    Date updatedAt;

    // A new forward of the server with the editor's defaults: local, localhost:3000 to
    // localhost:3000, named "Port 3000", updated now.
    static SavedForward newFor(const QUuid &serverID);

    // The JSON body: the nine members below, all required ("serverId", "name", "kind",
    // "listenHost", "listenPort", "targetHost", "targetPort", "startAutomatically", "updatedAt" in
    // seconds since 2001). The id is not in it. Throws DecodeError.
    static SavedForward fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // The same body as account items carry it: snake_case keys, dates as ISO 8601 text in UTC to
    // the whole second. The id is the item's.
    static SavedForward fromSyncBody(const QJsonObject &body, const QUuid &id);
    QJsonObject syncBody() const;

    // "local", "dynamic", "remote"; none for anything else.
    static QString kindText(Kind kind);
    static std::optional<Kind> kindNamed(const QString &text);

    // What the runner opens: the ports clamped to 0…65535, no target host for a dynamic forward.
    ForwardSetup setup() const;

    // The address that opens a local forward: vnc: for a screen-sharing port, https: for 443 and
    // 8443, else http:, with `port` (the running port when it differs) or the listen port; none
    // for other kinds of forward.
    std::optional<QUrl> link(const QString &host, std::optional<qint64> port = std::nullopt) const;
    // "Open in VNC Viewer" for a vnc: link, else "Open in Browser".
    static QString linkTitle(const QUrl &link);

    // The kind's title and its one-sentence explanation, with the server's name.
    static QString title(Kind kind, const QString &serverName);
    static QString explanation(Kind kind, const QString &serverName);
    // The automatic name: "Proxy" for a dynamic forward, else "Port " + the port.
    static QString portLabel(Kind kind, qint64 port);
    // Who can use the listening side.
    QString scope(const QString &serverName) const;
    // Whether the listening side takes connections from beyond loopback: any listen host but
    // "localhost", an empty one and loopback addresses.
    bool listensBeyondLoopback() const;
    // The note that says so, naming where it listens; empty for a loopback forward.
    QString exposure(const QString &serverName) const;
    // The route line, the same without the server where it is implied, and the address to copy;
    // `port` as for link().
    QString route(const QString &serverName, std::optional<qint64> port = std::nullopt) const;
    QString shortRoute(const QString &serverName, std::optional<qint64> port = std::nullopt) const;
    QString address(const QString &serverName, std::optional<qint64> port = std::nullopt) const;

    // Help for using a SOCKS proxy (it names port 1080 whatever the forward's port).
    static const QString &socksHint();

    bool operator==(const SavedForward &) const = default;
};

size_t qHash(const SavedForward &forward, size_t seed = 0) noexcept;

// A local change of the forward list, for account sync.
struct ForwardChange {
    enum class Kind { saved, removed };
    Kind kind = Kind::saved;
    SavedForward forward; // saved
    QUuid id;             // removed
    bool operator==(const ForwardChange &) const = default;
};

// One forward of one server: the main window's forward selection and the sidebar's item.
struct ForwardSelection {
    QUuid serverID;
    QUuid forwardID;

    // {"serverID", "forwardID"}.
    static ForwardSelection fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ForwardSelection &) const = default;
};

// What the port forward editor edits: a new forward (on a server, when one is given), or a saved
// forward.
struct ForwardEditing {
    enum class Kind { create, edit };
    Kind kind = Kind::create;
    QUuid id; // the server for create (null for none), the forward for edit
    static ForwardEditing newForward(const QUuid &serverID = {}) { return {Kind::create, serverID}; }
    static ForwardEditing edit(const QUuid &forwardID) { return {Kind::edit, forwardID}; }
    // "edit-" + the forward's id, "new-" + the server's id, or "new-" alone.
    QString identity() const;
    bool operator==(const ForwardEditing &) const = default;
};
