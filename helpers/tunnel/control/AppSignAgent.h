#pragma once

// The SSH agent the helper serves to one of its own logins, over a socket pair: it offers the one
// public key the hop logs in with and has its signature made by the app (a sign request), since
// the private half never leaves the app. Lives on the main thread; the login asks it from the
// session's I/O thread.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QSocketNotifier;

class AppSignAgent : public QObject {
    Q_OBJECT
public:
    // Makes the signature of `data` (the login request the server checks); throws with the reason
    // when there is none.
    using Sign = std::function<QCoro::Task<QByteArray>(QByteArray data)>;

    AppSignAgent(QByteArray keyBlob, Sign sign, QObject *parent = nullptr);
    ~AppSignAgent() override;

    // The login's end of the socket pair; the caller owns it from here. -1 once taken, or when no
    // socket pair could be made.
    int takeLoginSocket();
    // Why the last signature was not made, when it was not.
    const std::optional<QString> &refusal() const { return m_refusal; }
    // Closes every agent's end, so that a login reading from one sees it end at once. The login
    // reads its agent on its session's thread, blocking: once the main thread no longer answers
    // (the helper is ending), it would wait forever, and joining its thread with it.
    static void endAll();

    // Agent protocol message types (draft-miller-ssh-agent).
    static constexpr quint8 failure = 5;
    static constexpr quint8 requestIdentities = 11;
    static constexpr quint8 identitiesAnswer = 12;
    static constexpr quint8 signRequest = 13;
    static constexpr quint8 signResponse = 14;

private:
    void end();
    void readable();
    void handle(const QByteArray &message);
    void reply(const QByteArray &message);
    QCoro::Task<void> signFor(QByteArray data);

    QByteArray m_keyBlob;
    Sign m_sign;
    int m_agent = -1;
    int m_login = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_in;
    std::optional<QString> m_refusal;
};
