/*
 * Fetches encrypted pushes from the gateway and shows them as desktop notifications. run keeps
 * polling for the stored target, and each pollOnce asks for what lies after the saved cursor,
 * turns every new push into a notification and then moves the cursor on. The cursor does two jobs:
 * it filters out pushes already shown, and sent as "since" it acknowledges them. Key, server
 * names, mute state and cursor path are members set in the constructor and consulted at each use.
 */
#include "extensions/notifications/NotificationReceiver.h"

#include "core/AppEnvironment.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/keys/HardwareSigner.h"
#include "core/push/PushMute.h"
#include "core/push/PushRewrite.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>

NotificationReceiver::NotificationReceiver(QObject *parent) : QObject(parent)
{
    loadKey = []() -> std::shared_ptr<SecureEnclaveSigner> {
        // Loaded for each push. Null when the device has no key, which notificationFor handles.
        const auto key = DevicePushKey::load();
        return key ? key->key : nullptr;
    };
    loadNames = [] {
        // Read afresh for every push: the app changes the names while the receiver runs.
        const Defaults settings(AppPaths::config() + QStringLiteral("/defaults.json"));
        return settings.objectValue(QStringLiteral("push.serverNames")).value_or(QJsonObject());
    };
    muted = [] { return PushMute::quiets(PushMute::load(), Clock::current().now()); };
    cursorPath = AppPaths::appSupport() + QStringLiteral("/push-cursor.json");
}

NotificationReceiver::~NotificationReceiver() = default;

// The id is percent-encoded so that it stays one path segment. For the id "a/b", since 41 and
// timeout 50, the path ends in v1/push/targets/a%2Fb/pushes and the query is since=41&timeout=50.
QUrl NotificationReceiver::pushesURL(const PushTarget &target, qint64 since, int timeout)
{
    QUrl url = AppEnvironment::under(target.gateway, QStringLiteral("v1/push/targets/")
                                                         + QString::fromLatin1(QUrl::toPercentEncoding(target.targetID))
                                                         + QStringLiteral("/pushes"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("since"), QString::number(since));
    query.addQueryItem(QStringLiteral("timeout"), QString::number(timeout));
    url.setQuery(query);
    return url;
}

// Gives 0, the beginning, when the file is missing, is not valid JSON or belongs to another
// target. A negative number is raised to 0 as well.
qint64 NotificationReceiver::cursorFor(const QString &targetID) const
{
    QFile file(cursorPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    // A cursor belongs to its target: a new target starts from its beginning.
    if (o.value(QStringLiteral("target")).toString() != targetID)
        return 0;
    return std::max<qint64>(0, o.value(QStringLiteral("cursor")).toInteger());
}

// The file holds one target, so saving for a new one replaces the cursor of the old.
void NotificationReceiver::saveCursor(const QString &targetID, qint64 cursor) const
{
    try {
        writeFileAtomically(cursorPath, QJsonDocument(QJsonObject{{QStringLiteral("target"), targetID},
                                                                  {QStringLiteral("cursor"), cursor}})
                                            .toJson(QJsonDocument::Compact));
    } catch (const std::exception &error) {
        // The next poll still acknowledges them; only a restart before it would show them again.
        qCWarning(lcPush, "the push cursor couldn't be kept: %s", qUtf8Printable(errorText(error)));
    }
}

// Returns a notification in every case. If the key is missing or the push cannot be opened,
// PushRewrite gets an empty message and no server names, so the push is still announced.
DesktopNotification NotificationReceiver::notificationFor(const QByteArray &sealed)
{
    std::optional<PushCrypto::Message> opened;
    try {
        const auto key = loadKey();
        if (!key)
            qCWarning(lcPush, "no push key on this device");
        else
            opened = PushCrypto::open(sealed, *key);
    } catch (const std::exception &error) {
        qCWarning(lcPush, "couldn't open a push: %s", qUtf8Printable(errorText(error)));
    }
    // Muting does not drop the push. It is only passed on, for the notification to be delivered
    // quietly.
    const bool quiet = muted();
    if (opened && opened->kind == PushCrypto::Message::keyRequest() && opened->requestID)
        qCInfo(lcPush, "opened a key request push");
    else if (opened)
        qCInfo(lcPush, "opened an encrypted push");
    if (quiet)
        qCInfo(lcPush, "muted: delivered quietly");
    return PushRewrite::notification(opened, opened ? loadNames() : QJsonObject(), quiet);
}

QCoro::Task<bool> NotificationReceiver::pollOnce(const PushTarget &target)
{
    QPointer<NotificationReceiver> self(this);
    const qint64 since = cursorFor(target.targetID);
    HttpRequest request;
    request.url = pushesURL(target, since, pollSeconds);
    request.headers = {{"Authorization", "Bearer " + target.token.toUtf8()}};
    // Allows 30 seconds more than the gateway is asked to wait, so that a poll with nothing to
    // report can end with its answer rather than with a local timeout.
    request.timeout = seconds(pollSeconds + 30);
    request.ignoreCache = true;
    // The gateway's certificate is checked against the pin the target was made under.
    request.pinnedCertificate = target.pin;
    HttpResponse response;
    try {
        response = co_await fetch(request);
    } catch (const HttpFailure &error) {
        qCInfo(lcPush, "the push gateway couldn't be reached: %s", error.what());
        co_return false;
    }
    if (!self)
        co_return false;
    // Any other status counts as a failed poll. The cursor stays, so the same pushes are asked for
    // again.
    if (response.status != 200) {
        qCWarning(lcPush, "the push gateway answered %d", response.status);
        co_return false;
    }
    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    // Rises with each push shown. From 5, the ids 4, 6 and 7 lead to 4 being skipped, 6 and 7
    // shown and 7 saved. This relies on rising order: a 6 that came after a 7 would be skipped. An
    // entry without an id reads as 0 and is skipped too.
    qint64 cursor = since;
    for (const QJsonValue &item : answer.value(QStringLiteral("pushes")).toArray()) {
        const QJsonObject push = item.toObject();
        const qint64 id = push.value(QStringLiteral("id")).toInteger();
        if (id <= cursor)
            continue; // shown already (the gateway hands it out until acknowledged)
        cursor = id;
        co_await show(notificationFor(push.value(QStringLiteral("sealed")).toString().toLatin1()));
        if (!self)
            co_return false;
    }
    // Written once after the whole answer, and not at all when it brought nothing new.
    if (cursor != since)
        saveCursor(target.targetID, cursor);
    co_return true;
}

// Runs until the task is cancelled or the receiver is gone. Failed polls wait longer each time:
// with a first wait of 5 and a longest of 60 seconds they would be 5, 10, 20, 40, 60 and 60. One
// good poll sets the wait back to the first.
QCoro::Task<void> NotificationReceiver::run(TaskHandle handle)
{
    QPointer<NotificationReceiver> self(this);
    int retry = firstRetrySeconds;
    // The target is read from the keyring at start and again after a failed poll (the app may
    // have replaced it), not for every poll.
    std::optional<PushTarget> target;
    while (self && !handle.isCancelled()) {
        if (!target)
            target = loadTarget();
        if (!target || target->token.isEmpty()) {
            // Dropped so that the next round reads the keyring again. This wait has a fixed length
            // and leaves retry alone, since no poll has failed.
            target.reset();
            co_await sleep(seconds(noTargetSeconds), handle);
            continue;
        }
        if (co_await pollOnce(*target)) {
            retry = firstRetrySeconds;
            // Polls again at once. The pause comes from the waiting time that the request itself
            // asks for.
            continue;
        }
        target.reset();
        co_await sleep(seconds(retry), handle);
        retry = std::min(retry * 2, int(longestRetrySeconds));
    }
}
