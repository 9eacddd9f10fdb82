#pragma once

#include "core/Clock.h"
#include "core/Date.h"
#include "servers/ServerSystem.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One server the user added: where and as whom to log in, the host key logins pin, its sidebar
// group, relay, tags, agent key choices, AI switch, look and operating system. Saved as one
// element of servers.json; everything else in the app refers to it by `id`.
struct Server {
    QUuid id = QUuid::createUuid();
    QString name;
    QString host;
    quint16 port = 22;
    QString user;
    QString group;
    // The saved server this one is reached through; absent for a direct connection.
    std::optional<QUuid> viaID;
    QString hostKey;
    QString hostKeyFingerprint;
    Date addedAt = Clock::current().now();
    // Read and written through tags().
    std::optional<QStringList> storedTags;
    // Per agent name, the API key choice of this server's chats; read through keyChoices().
    std::optional<QMap<QString, QString>> storedKeyChoices;
    // Only an explicit false turns AI off; absent means not yet known.
    std::optional<bool> storedAI;
    // The palette id or colour text the user chose; absent lets the look choose.
    std::optional<QString> color;
    // The glyph the user chose ("logo:<name>" or a symbol name); absent lets the look choose.
    std::optional<QString> icon;
    std::optional<ServerSystem> system;

    QStringList tags() const { return storedTags.value_or(QStringList{}); }
    // Stores the cleaned list (normalizedTags), or nothing when it comes out empty.
    void setTags(const QStringList &tags);
    QMap<QString, QString> keyChoices() const { return storedKeyChoices.value_or(QMap<QString, QString>{}); }
    // "user@host", with ":port" when the port is not 22.
    QString address() const;
    // Whether one of the tags equals `tag` ignoring letter case; `tag` is not trimmed.
    bool hasTag(const QString &tag) const;

    // Required members missing or null, or any member of the wrong type or range, throw DecodeError.
    static Server fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    // All sixteen stored members; texts compare as Unicode text. An absent tag list differs from
    // an empty one.
    bool operator==(const Server &other) const;
};

size_t qHash(const Server &server, size_t seed = 0);

// Trims each tag, drops empty ones and later spellings that differ only in letter case; keeps the
// order and the first spelling.
QStringList normalizedTags(const QStringList &tags);

// Every distinct tag of the servers (letter case ignored, first spelling reported), most used
// first, then by lower-cased spelling.
QStringList allServerTags(const QList<Server> &servers);
