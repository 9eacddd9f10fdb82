#pragma once

// The wren diagnostics: a plain-text report of what the app knows at one moment about chat looks
// and their account syncing (the build, the account and sync state, the chat-look sync trace, each
// saved server's chats with their look keys, the account's items, the stored and the drawn look,
// what waits to be sent, and the keys of no chat listed). A snapshot collected from the app model,
// then rendered; "Copy Wren Diagnostics" puts it on the clipboard.

#include "chat/looks/PixelWren.h"
#include "chat/looks/WrenStatus.h"
#include "core/Date.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class AppModel;

// What the sync engine records about chat looks, as these diagnostics show it.
struct WrenSyncTrace {
    struct Item {
        QString id;
        QString dataJson;
    };
    struct Step {
        Date at;
        std::optional<QString> error;
    };
    std::optional<Date> lastPush;
    std::optional<Date> lastPull;
    std::optional<QString> lastError;
    std::optional<QList<Item>> accountItems;
    QMap<QString, Step> steps;
};

struct WrenDiagnostics {
    struct Chat {
        QString serverName;
        QUuid serverID;
        QString sessionID;
        std::optional<QString> title;
        bool archived = false;
    };
    struct Server {
        QString name;
        QUuid id;
        QList<Chat> chats;
    };
    struct Unsent {
        bool put = false;
        bool remove = false;
    };

    QString app;
    QStringList about;
    std::optional<QString> device;
    bool signedIn = false;
    bool syncPaused = false;
    std::optional<Date> syncPausedSince;
    ChatIconStyle chatIcons = ChatIconStyle::wrens;
    WrenSyncTrace trace;
    QList<Server> servers;
    QHash<QString, ChatLook> stored;
    std::function<Unsent(const QString &key)> unsent;
    // The sprite the drawn looks are filtered by.
    PixelWren::Sprite sprite = PixelWren::Sprite::fallback();

    static WrenDiagnostics collect(AppModel &app);

    QString text(const Date &at) const;
    QString syncLine() const;
    QStringList keyLines(const QString &key, const std::optional<QString> &sessionID) const;

    // A look's JSON: sorted keys, compact.
    static QString lookJSON(const ChatLook &look);
    static QString isoText(const Date &date);
};
