#pragma once

// The check that the person at this device is its owner before a secret is shown: the current
// user's own login password, checked through PAM.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// One PAM service to check passwords with. The service's file is looked up in `configFolder` when
// one is given (tests point at a stand-in service of their own), else in the system's PAM
// configuration, where a missing "vantle" file falls back to the system's "other" service. It never
// accepts anything without asking PAM.
class LocalAuthentication {
public:
    enum class Outcome {
        granted,     // PAM accepted the password
        refused,     // PAM did not accept it
        unavailable, // PAM could not check it (no service, no module, an error of the system)
    };

    static QString defaultService() { return QStringLiteral("vantle"); }

    explicit LocalAuthentication(QString service = defaultService(), std::optional<QString> configFolder = std::nullopt);

    // The current user's login name; empty when the system does not know it.
    static QString currentUser();

    // Asks PAM ("auth") whether `password` is the current user's, on a worker thread; the answer
    // comes back on the main thread. The password is handed only to PAM's conversation.
    QCoro::Task<Outcome> check(QString password) const;
    // The same, on the calling thread (PAM may take seconds to refuse).
    Outcome checkNow(const QString &password) const;

    QString service() const { return m_service; }

private:
    QString m_service;
    std::optional<QString> m_configFolder;
};
