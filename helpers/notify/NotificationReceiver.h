#pragma once

// The notification receiver: holds one long poll to this device's push target at the gateway,
// opens each push with the device push key, and shows it on the desktop as the app would (its
// thread, its chat, quiet while muted). The pushes it has shown are acknowledged with the next
// poll and never shown twice, across restarts too (the cursor is kept in "push-cursor.json"). Of
// one answer it shows a few pushes and one notification saying how many more; an answer larger
// than the gateway sends is a failed poll.
// It makes no key and registers nothing: the app does both and shares the target and the key
// through the keyring, the server names and the mute through its files.

#include "core/HttpClient.h"
#include "core/TaskHandle.h"
#include "core/notify/DesktopNotifications.h"
#include "core/push/PushCrypto.h"
#include "core/push/PushTarget.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class SecureEnclaveSigner;

class NotificationReceiver : public QObject {
    Q_OBJECT
public:
    explicit NotificationReceiver(QObject *parent = nullptr);
    ~NotificationReceiver() override;

    // What it reads and where it shows (replaceable for tests).
    HttpFetch fetch = HttpClient::fetch;
    std::function<std::optional<PushTarget>()> loadTarget = &PushTarget::load;
    // Throws when the keyring cannot be read; none when this device has no push key.
    std::function<std::shared_ptr<SecureEnclaveSigner>()> loadKey;
    std::function<QJsonObject()> loadNames;
    // Whether a notification arriving now is delivered quietly.
    std::function<bool()> muted;
    std::function<QCoro::Task<void>(DesktopNotification)> show;
    QString cursorPath;

    // Polls until `handle` is cancelled.
    QCoro::Task<void> run(TaskHandle handle);
    // One poll: waits for pushes, shows them; false when the gateway could not be asked or
    // refused (the caller waits before the next).
    QCoro::Task<bool> pollOnce(const PushTarget &target);
    // What one sealed push shows.
    DesktopNotification notificationFor(const QByteArray &sealed);

    // How long one poll waits at the gateway, and the pauses after failures.
    static constexpr int pollSeconds = 60;
    static constexpr int noTargetSeconds = 60;
    static constexpr int firstRetrySeconds = 5;
    static constexpr int longestRetrySeconds = 300;

    // The address of a target's pushes after `since`.
    static QUrl pushesURL(const PushTarget &target, qint64 since, int timeout);

    // What one answer may hold: at most this many pushes, each sealed in at most the gateway's
    // 4 KB of Base64, and so at most this many bytes; a longer answer is a fault of the gateway.
    static constexpr qsizetype pushesPerAnswer = 100;
    static constexpr qsizetype largestSealed = 4096;
    static constexpr qint64 largestAnswerBytes = pushesPerAnswer * (largestSealed + 256) + 1024;
    // The highest position a push may have (the whole numbers a JSON number holds exactly).
    static constexpr qint64 largestPosition = qint64(1) << 53;
    // How many pushes of one answer are shown; the rest are one notification that says how many.
    static constexpr qsizetype shownPerAnswer = 3;

private:
    struct Push {
        qint64 id = 0;
        QByteArray sealed;
    };
    // The pushes of an answer after `since`, in order; none when the answer isn't one the gateway
    // may send (not a list of pushes, too many, a position out of range, an oversized push).
    static std::optional<QList<Push>> pushesAfter(const QByteArray &body, qint64 since);
    DesktopNotification summaryFor(int more);
    qint64 cursorFor(const QString &targetID) const;
    void saveCursor(const QString &targetID, qint64 cursor) const;
};
