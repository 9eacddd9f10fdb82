#pragma once

// The logins the app hands the helper, kept in memory only, and the sign requests of logins that
// wait for a signature only the app can make.

#include "core/Async.h"
#include "core/Clock.h"
#include "core/tunnel/TunnelMessage.h"

#include <QMap>

#include <QCoro/QCoroTask>

#include <functional>

class TunnelLogins {
public:
    // The logins carried in start options ("logins", server id to login); none when absent.
    static QMap<QUuid, HandedLogin> logins(const QJsonObject &options);

    void hand(const QMap<QUuid, HandedLogin> &logins);
    std::optional<HandedLogin> login(const QUuid &server) const;

    // Called whenever a login starts waiting for the app's signature.
    void signThroughApp(std::function<void()> notify) { m_notify = std::move(notify); }
    // How long a login waits for the app's answer (on the app clock): an app that is not running
    // or not watching leaves the login to fail, and to be tried again, rather than hang.
    static constexpr Duration signTimeLimit = std::chrono::seconds(60);
    // Waits for the app's answer; throws with the app's error text, or when none came in time
    // (the request is withdrawn then).
    QCoro::Task<QByteArray> requestSignature(std::optional<QString> fingerprint, QByteArray data);
    // An answer of the app; one for no pending request is ignored.
    void answer(const TunnelSignature &signature);
    QList<TunnelSignRequest> pendingRequests() const;
    // The tunnel stops: every waiting request fails with `reason` at once, and new ones are
    // refused until open(). A login waits on its session's thread for the answer, and a thread
    // left waiting for an app that will never answer keeps the helper from ending.
    void close(const QString &reason);
    void open() { m_closed.reset(); }

private:
    struct Pending {
        TunnelSignRequest request;
        Promise<QByteArray> answer;
    };
    QMap<QUuid, HandedLogin> m_logins;
    QList<Pending> m_pending;
    std::function<void()> m_notify;
    std::optional<QString> m_closed;
};
