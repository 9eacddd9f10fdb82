#pragma once

// What the notification receiver shows for one push: the opened message rewritten for this
// device (a key request gets its kind, request id and the key-request thread; a chat push names
// its server as this device knows it, carries its chat and goes in that server's thread), made
// quiet while notifications are muted. A push that could not be opened shows a fixed text and
// never anything it arrived with.

#include "core/notify/DesktopNotifications.h"
#include "core/push/PushCrypto.h"

#include <QJsonObject>
#include <QUuid>

#include <optional>
#include <utility>

namespace PushRewrite {

// The title and body of a push that could not be opened.
QString unopenedTitle();
QString unopenedBody();

// The title with the server's name here, and that server's id when this device knows the server
// the push names: by this device's id of it (as a daemon names the server to a device that gave
// it one), else by its daemon's host name. A daemon's title starts with its host name and ": ";
// that start is replaced by the local name. `names` is the "push.serverNames" table (server id
// text → {"hostname", "name"}).
std::pair<QString, std::optional<QUuid>> rename(const QString &title, const std::optional<QString> &server,
                                                const QJsonObject &names);

// The notification for a push: `opened` is none when it could not be opened.
DesktopNotification notification(const std::optional<PushCrypto::Message> &opened, const QJsonObject &names, bool quiet);

} // namespace PushRewrite
