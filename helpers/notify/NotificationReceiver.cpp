#include "helpers/notify/NotificationReceiver.h"

#include "core/AppEnvironment.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/keys/HardwareSigner.h"
#include "core/push/PushMute.h"
#include "core/push/PushRewrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>

NotificationReceiver::NotificationReceiver(QObject *parent) : QObject(parent)
{
    loadKey = []() -> std::shared_ptr<SecureEnclaveSigner> {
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

QUrl NotificationReceiver::pushesURL(const PushTarget &target, qint64 since, int timeout)
{
    QUrl url = AppEnvironment::under(target.gateway,
                                     QStringLiteral("v1/push/targets/")
                                         + QString::fromLatin1(QUrl::toPercentEncoding(target.targetID))
                                         + QStringLiteral("/pushes"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("since"), QString::number(since));
    query.addQueryItem(QStringLiteral("timeout"), QString::number(timeout));
    url.setQuery(query);
    return url;
}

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

void NotificationReceiver::saveCursor(const QString &targetID, qint64 cursor) const
{
    try {
        writeFileAtomically(cursorPath,
                            QJsonDocument(QJsonObject{{QStringLiteral("target"), targetID}, {QStringLiteral("cursor"), cursor}})
                                .toJson(QJsonDocument::Compact));
    } catch (const std::exception &error) {
        // The next poll still acknowledges them; only a restart before it would show them again.
        qCWarning(lcPush, "the push cursor couldn't be kept: %s", qUtf8Printable(errorText(error)));
    }
}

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
    request.timeout = seconds(pollSeconds + 30);
    request.ignoreCache = true;
    // The gateway's certificate is checked against the pin the target was made under.
    request.pinnedCertificate = target.pin;
    request.maxBodyBytes = largestAnswerBytes;
    HttpResponse response;
    try {
        response = co_await fetch(request);
    } catch (const HttpFailure &error) {
        qCInfo(lcPush, "the push gateway couldn't be reached: %s", error.what());
        co_return false;
    }
    if (!self)
        co_return false;
    if (response.status != 200) {
        qCWarning(lcPush, "the push gateway answered %d", response.status);
        co_return false;
    }
    const std::optional<QList<Push>> fresh = pushesAfter(response.body, since);
    if (!fresh) {
        qCWarning(lcPush, "the push gateway's answer wasn't a list of pushes it may send");
        co_return false;
    }
    // A long list is a few of its pushes and a line for the rest: they are all acknowledged.
    for (qsizetype i = 0; i < std::min<qsizetype>(fresh->size(), shownPerAnswer); ++i) {
        co_await show(notificationFor(fresh->at(i).sealed));
        if (!self)
            co_return false;
    }
    if (fresh->size() > shownPerAnswer) {
        co_await show(summaryFor(int(fresh->size() - shownPerAnswer)));
        if (!self)
            co_return false;
    }
    // The next cursor is the last of these pushes, shown or counted: never a position the answer
    // claims beyond them.
    if (!fresh->isEmpty())
        saveCursor(target.targetID, fresh->last().id);
    co_return true;
}

std::optional<QList<NotificationReceiver::Push>> NotificationReceiver::pushesAfter(const QByteArray &body, qint64 since)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    const QJsonValue list = document.object().value(QStringLiteral("pushes"));
    if (error.error != QJsonParseError::NoError || !document.isObject() || !list.isArray())
        return std::nullopt;
    const QJsonArray items = list.toArray();
    if (items.size() > qsizetype(pushesPerAnswer))
        return std::nullopt;
    QList<Push> out;
    qint64 cursor = since;
    for (const QJsonValue &item : items) {
        const QJsonObject push = item.toObject();
        const QJsonValue id = push.value(QStringLiteral("id"));
        const QJsonValue sealed = push.value(QStringLiteral("sealed"));
        const qint64 position = id.toInteger(-1);
        // A position is a whole number a gateway's count reaches; one near the end of the range
        // would silence every push after it.
        if (!id.isDouble() || position < 1 || position > largestPosition)
            return std::nullopt;
        if (!sealed.isString() || sealed.toString().size() > largestSealed)
            return std::nullopt;
        if (position <= cursor)
            continue; // shown already (the gateway hands it out until acknowledged)
        cursor = position;
        out << Push{position, sealed.toString().toLatin1()};
    }
    return out;
}

DesktopNotification NotificationReceiver::summaryFor(int more)
{
    DesktopNotification out;
    out.title = more == 1 ? QCoreApplication::translate("NotificationReceiver", "1 more notification")
                          : QCoreApplication::translate("NotificationReceiver", "%1 more notifications").arg(more);
    out.body = more == 1 ? QCoreApplication::translate("NotificationReceiver", "Open Vantle to see it.")
                         : QCoreApplication::translate("NotificationReceiver", "Open Vantle to see them.");
    out.quiet = muted();
    return out;
}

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
            target.reset();
            co_await sleep(seconds(noTargetSeconds), handle);
            continue;
        }
        if (co_await pollOnce(*target)) {
            retry = firstRetrySeconds;
            continue;
        }
        target.reset();
        co_await sleep(seconds(retry), handle);
        retry = std::min(retry * 2, int(longestRetrySeconds));
    }
}
