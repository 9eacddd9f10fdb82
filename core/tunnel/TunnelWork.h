#pragma once

// What the tunnel is asked to carry: an optional route (all of this computer's traffic, or only a
// server's networks, through a chain of SSH hops) and the servers whose forwards it serves under
// their labels. The app and the tunnel helper exchange it as JSON.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

struct TunnelPlan {
    enum class Mode { everything, network };

    // How a hop logs in: with this device's key (with its public line), a saved key (by
    // fingerprint, with its public line), or the server's password. The secrets themselves are handed separately, in memory.
    struct Login {
        enum class Kind { deviceKey, savedKey, password };
        Kind kind = Kind::deviceKey;
        QString fingerprint;
        QString publicLine;
        bool operator==(const Login &) const = default;
        static Login fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
    };

    struct Hop {
        QUuid id; // the server's id
        QString name;
        QString host;
        quint16 port = 22;
        QString user;
        QString hostKey;
        Login login;
        bool operator==(const Hop &) const = default;
        static Hop fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
    };

    Mode mode = Mode::everything;
    QList<Hop> hops; // the first hop first

    // The last hop, the server the route runs through; none without hops.
    const Hop *server() const { return hops.isEmpty() ? nullptr : &hops.last(); }
    const Hop *firstHop() const { return hops.isEmpty() ? nullptr : &hops.first(); }

    bool operator==(const TunnelPlan &) const = default;
    static TunnelPlan fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

QString modeText(TunnelPlan::Mode mode);

struct TunnelWork {
    struct Forward {
        QUuid id;
        quint16 listenPort = 0;
        QString targetHost;
        quint16 targetPort = 0;
        bool operator==(const Forward &) const = default;
        static Forward fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
    };

    struct Served {
        QUuid server;
        QString label;
        QList<TunnelPlan::Hop> hops;
        QList<Forward> forwards;
        bool operator==(const Served &) const = default;
        static Served fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
    };

    std::optional<TunnelPlan> plan;
    QList<Served> served; // in the app's order

    // The entry of a server; none when the work holds none.
    const Served *servedEntry(const QUuid &server) const;
    // Nothing to carry: no route and no entry with a forward.
    bool isIdle() const;
    // The server the route runs through, when there is a route.
    std::optional<QUuid> routeServer() const;
    // Whether the tunnel serves forwards of that server.
    bool serves(const QUuid &server) const;

    // This work with `forward` served (on) or taken out: served under the server's entry, made
    // with `label` and `hops` when there is none (and given them when there is); an entry left
    // without forwards goes.
    TunnelWork turning(const Forward &forward, bool on, const QUuid &server, const QString &label,
                       const QList<TunnelPlan::Hop> &hops) const;

    bool operator==(const TunnelWork &) const = default;
    static TunnelWork fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

// Labels of servers inside the tunnel: lower-case letters, digits and single hyphens, at most 63
// characters, "server" when a name gives none.
QString tunnelLabel(const QString &name);
namespace TunnelLabels {
// One label per server, unique among them: a later server whose name gives a taken label gets
// "-2", "-3", … in the given order.
QMap<QUuid, QString> assign(const QList<std::pair<QUuid, QString>> &servers);
} // namespace TunnelLabels

// The private name suffix under which served servers are reached inside the tunnel.
inline QString tunnelNameSuffix()
{
    return QStringLiteral("vantle.internal");
}
