#pragma once

// The openings a server's daemon keeps beside its chats (web pages, server documents and Files
// views), as they cross the protocol: one opening, the list, and the parameters of the openings
// requests ("openings.list", "openings.add", "openings.update", "openings.remove",
// "openings.reorder", "openings.move_to_server").

#include "connection/wire/DaemonCoders.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <optional>

// The log category of chat openings.
Q_DECLARE_LOGGING_CATEGORY(lcOpenings)

struct Opening {
    enum class Kind { web, document, files };

    QString id;
    std::optional<QString> sessionId;
    Kind kind = Kind::web;
    std::optional<QString> url;
    std::optional<QString> path;
    std::optional<QString> title;
    qint64 position = 0;

    // A kind outside the three fails the opening.
    static Opening fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const Opening &) const = default;

    static QString kindText(Kind kind);
};

// The reply of "openings.list" and the body of "openings.changed". An entry that does not read is
// counted in `skipped` rather than failing the list.
struct OpeningList {
    QList<Opening> openings;
    int skipped = 0;

    static OpeningList fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const OpeningList &) const = default;
};

struct OpeningParams {
    struct All {
        bool all = true;
        QJsonObject toJson() const;
    };
    struct Add {
        std::optional<QString> sessionId;
        Opening::Kind kind = Opening::Kind::files;
        std::optional<QString> url;
        std::optional<QString> path;
        std::optional<QString> title;
        QJsonObject toJson() const;
    };
    struct Update {
        std::optional<QString> sessionId;
        QString id;
        std::optional<QString> url;
        std::optional<QString> path;
        std::optional<QString> title;
        QJsonObject toJson() const;
    };
    struct ID {
        std::optional<QString> sessionId;
        QString id;
        QJsonObject toJson() const;
    };
    struct Reorder {
        std::optional<QString> sessionId;
        QStringList ids;
        QJsonObject toJson() const;
    };
};

// The reply that carries one opening ("openings.add", "openings.update", "openings.move_to_server").
struct OpeningReply {
    Opening opening;
    static OpeningReply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
};

// A reply whose content is not read ("openings.remove", "openings.reorder").
struct AnyReply {
    static AnyReply fromJson(const QJsonValue &, const DaemonPath & = DaemonPath()) { return {}; }
};
