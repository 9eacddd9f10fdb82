#pragma once

// The messages the app sends the tunnel helper (work, logins, signature, status) and the status
// report the helper answers every one of them with, as JSON.

#include "core/tunnel/TunnelWork.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

// The secrets one server's hop logs in with, handed by the app; kept in memory only.
struct HandedLogin {
    QString privateKey;
    QString password;
    bool operator==(const HandedLogin &) const = default;
    static HandedLogin fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

// A login of the helper that waits for the app to sign with a key only the app can use.
struct TunnelSignRequest {
    QUuid id;
    std::optional<QString> fingerprint; // none: this device's key
    QByteArray data;
    bool operator==(const TunnelSignRequest &) const = default;
    static TunnelSignRequest fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

struct TunnelSignature {
    QUuid id;
    std::optional<QByteArray> signature;
    std::optional<QString> error;
    bool operator==(const TunnelSignature &) const = default;
    static TunnelSignature fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

struct TunnelReport {
    bool running = false;
    qint32 openConnections = 0;
    qint64 totalConnections = 0;
    qint64 bytesOut = 0;
    qint64 bytesIn = 0;
    std::optional<QString> lastError;
    QStringList skippedNetworks;
    QStringList refusedNetworks; // server networks not routed: not private ones
    bool routed = false;
    QStringList served; // labels
    TunnelWork work;
    QMap<QUuid, QString> problems;
    std::optional<QList<TunnelSignRequest>> signRequests;

    bool operator==(const TunnelReport &) const = default;
    static TunnelReport fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

struct TunnelMessage {
    struct Work {
        TunnelWork work;
        bool operator==(const Work &) const = default;
    };
    struct Logins {
        QMap<QUuid, HandedLogin> logins;
        bool operator==(const Logins &) const = default;
    };
    struct Signature {
        TunnelSignature signature;
        bool operator==(const Signature &) const = default;
    };
    struct Status {
        bool operator==(const Status &) const = default;
    };
    std::variant<Work, Logins, Signature, Status> kind = Status{};

    bool operator==(const TunnelMessage &) const = default;
    QByteArray data() const;
    // Always one of the four kinds: bytes that hold no readable message are a status request.
    static TunnelMessage fromData(const QByteArray &data);
};
