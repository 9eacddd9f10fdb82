#include "servers/access/DeviceOwnerCheck.h"

#include "core/Async.h"
#include "core/Log.h"

#include <QPointer>

DeviceOwnerCheck::DeviceOwnerCheck(LocalAuthentication authentication, QObject *parent)
    : QObject(parent), m_authentication(std::move(authentication)), m_user(LocalAuthentication::currentUser())
{}

DeviceOwnerCheck::~DeviceOwnerCheck()
{
    answer(std::nullopt);
}

void DeviceOwnerCheck::answer(std::optional<QString> password)
{
    // Taken out first: the waiting question resumes inside fulfil().
    if (auto waiting = std::move(m_answer))
        waiting->fulfil(std::move(password));
}

void DeviceOwnerCheck::setAsking(bool value)
{
    if (value == m_asking)
        return;
    m_asking = value;
    Q_EMIT askingChanged();
}

void DeviceOwnerCheck::setChecking(bool value)
{
    if (value == m_checking)
        return;
    m_checking = value;
    Q_EMIT checkingChanged();
}

void DeviceOwnerCheck::setReason(const QString &value)
{
    if (value == m_reason)
        return;
    m_reason = value;
    Q_EMIT reasonChanged();
}

void DeviceOwnerCheck::setMistake(const QString &value)
{
    if (value == m_mistake)
        return;
    m_mistake = value;
    Q_EMIT mistakeChanged();
}

void DeviceOwnerCheck::submit(const QString &password)
{
    if (!m_checking && !password.isEmpty())
        answer(password);
}

void DeviceOwnerCheck::cancel()
{
    answer(std::nullopt);
}

QCoro::Task<bool> DeviceOwnerCheck::authenticate(QString reason)
{
    QPointer<DeviceOwnerCheck> self(this);
    // A question still open ends unanswered: this one takes its place.
    const quint64 question = ++m_question;
    answer(std::nullopt);
    setReason(reason);
    setMistake({});
    setAsking(true);
    for (int tries = 0; tries < maxTries; ++tries) {
        m_answer = std::make_unique<Promise<std::optional<QString>>>();
        Promise<std::optional<QString>> answer = *m_answer;
        std::optional<QString> password;
        try {
            password = co_await std::move(answer);
        } catch (const TaskCancelled &) {
            // The promise went unsettled: nobody answers any more.
        }
        if (!self)
            co_return false;
        if (m_question != question)
            co_return false; // a newer question took over the prompt
        if (!password) {
            setAsking(false);
            co_return false;
        }
        setChecking(true);
        const LocalAuthentication::Outcome outcome = co_await m_authentication.check(*password);
        if (!self)
            co_return false;
        setChecking(false);
        if (m_question != question)
            co_return false;
        switch (outcome) {
        case LocalAuthentication::Outcome::granted:
            setAsking(false);
            co_return true;
        case LocalAuthentication::Outcome::unavailable:
            setMistake(tr("This device can't check your login password right now."));
            setAsking(false);
            co_return false;
        case LocalAuthentication::Outcome::refused:
            setMistake(tr("That isn't the login password of %1. Try again.").arg(m_user));
            break;
        }
    }
    setAsking(false);
    co_return false;
}
