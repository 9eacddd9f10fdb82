#pragma once

// The question "are you this device's owner?" asked before a secret is shown: the person types
// their own login password, which PAM checks. Views show the question while `asking` holds and
// answer it with submit() or cancel(). Main thread only.

#include "core/auth/LocalAuthentication.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

template <typename T>
class Promise;

class DeviceOwnerCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(QString reason READ reason NOTIFY reasonChanged)
    Q_PROPERTY(QString mistake READ mistake NOTIFY mistakeChanged)
    Q_PROPERTY(QString user READ user CONSTANT)

public:
    // Wrong passwords a question takes before it ends unanswered.
    static constexpr int maxTries = 3;

    explicit DeviceOwnerCheck(LocalAuthentication authentication = LocalAuthentication(), QObject *parent = nullptr);
    ~DeviceOwnerCheck() override;

    bool asking() const { return m_asking; }
    bool checking() const { return m_checking; }
    // Why the password is asked for, as the caller worded it.
    QString reason() const { return m_reason; }
    // What went wrong with the last answer; empty before any.
    QString mistake() const { return m_mistake; }
    // The login whose password is asked for.
    QString user() const { return m_user; }

    // Asks with `reason` and waits: true once PAM accepted a typed password; false when the
    // person cancelled, typed a wrong password maxTries times, PAM could not check it, or a newer
    // question took this one's place.
    QCoro::Task<bool> authenticate(QString reason);
    Q_INVOKABLE void submit(const QString &password);
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void askingChanged();
    void checkingChanged();
    void reasonChanged();
    void mistakeChanged();

private:
    void setAsking(bool value);
    void setChecking(bool value);
    void setReason(const QString &value);
    void setMistake(const QString &value);
    // Settles the waiting question, if any.
    void answer(std::optional<QString> password);

    LocalAuthentication m_authentication;
    QString m_user;
    bool m_asking = false;
    bool m_checking = false;
    QString m_reason;
    QString m_mistake;
    // The answer the running question waits for; none (cancelled) or the typed password.
    std::unique_ptr<Promise<std::optional<QString>>> m_answer;
    quint64 m_question = 0;
};
