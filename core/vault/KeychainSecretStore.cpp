// The desktop's Secret Service through qtkeychain. Never a plaintext fallback: when no keyring
// answers, every call fails with VaultError::unavailable. Once the keyring was found locked or
// absent, calls fail at once without reaching it (so a locked keyring raises one unlock prompt,
// not one per item) until the app lets them try again (KeyringState).
//
// qtkeychain's jobs are asynchronous QObjects; the vaults are synchronous. Jobs run on one
// worker thread with its own event loop and the caller waits for the result, so a call works the
// same from the main thread and from an I/O thread.

#include "core/vault/SecretStore.h"

#include "core/Log.h"
#include "core/vault/KeyringState.h"

#include <QSemaphore>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {
constexpr int callLimitMs = 60'000;

struct Outcome {
    QSemaphore done;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QByteArray data;
};

// Whether a failure says that no keyring runs at all (rather than that it is locked or the
// person turned its prompt down).
bool meansAbsent(QKeychain::Error error, const QString &text)
{
    if (error == QKeychain::NoBackendAvailable)
        return true;
    static const char *const hints[] = {"org.freedesktop.secrets", "not provided", "ServiceUnknown", "autolaunch",
                                        "not available",           "No such"};
    for (const char *hint : hints)
        if (text.contains(QLatin1String(hint), Qt::CaseInsensitive))
            return true;
    return false;
}

bool meansUnavailable(QKeychain::Error error, const QString &text)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return true;
    case QKeychain::OtherError: {
        // libsecret reports a missing or locked keyring as a plain error text; a keyring the person
        // declined to create (its prompt dismissed) as a collection that "does not exist".
        static const char *const hints[] = {"org.freedesktop.secrets",
                                            "not provided",
                                            "locked",
                                            "prompt",
                                            "D-Bus",
                                            "DBus",
                                            "autolaunch",
                                            "ServiceUnknown",
                                            "No such",
                                            "not available",
                                            "Unknown error",
                                            "does not exist",
                                            "dismissed",
                                            "cancelled",
                                            "canceled"};
        for (const char *hint : hints)
            if (text.contains(QLatin1String(hint), Qt::CaseInsensitive))
                return true;
        return false;
    }
    default:
        return false;
    }
}

class KeychainSecretStore final : public SecretStore {
public:
    KeychainSecretStore()
    {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("vantle-keychain"));
        m_context = new QObject;
        m_context->moveToThread(m_thread);
        m_thread->start();
    }

    std::optional<QByteArray> read(const QString &service, const QString &account) override
    {
        auto outcome = runJob([=]() -> QKeychain::Job * {
            auto *job = new QKeychain::ReadPasswordJob(service);
            job->setKey(account);
            return job;
        });
        if (outcome->error == QKeychain::EntryNotFound) {
            KeyringState::shared().answered();
            return std::nullopt;
        }
        check(*outcome, "read");
        return outcome->data;
    }

    void write(const QString &service, const QString &account, const QByteArray &data) override
    {
        auto outcome = runJob([=]() -> QKeychain::Job * {
            auto *job = new QKeychain::WritePasswordJob(service);
            job->setKey(account);
            job->setBinaryData(data);
            return job;
        });
        check(*outcome, "write");
    }

    void remove(const QString &service, const QString &account) override
    {
        auto outcome = runJob([=]() -> QKeychain::Job * {
            auto *job = new QKeychain::DeletePasswordJob(service);
            job->setKey(account);
            return job;
        });
        if (outcome->error == QKeychain::EntryNotFound) {
            KeyringState::shared().answered();
            return;
        }
        check(*outcome, "remove");
    }

private:
    template <typename Make>
    std::shared_ptr<Outcome> runJob(Make make)
    {
        if (QThread::currentThread() == m_thread)
            throw VaultError::failed(QStringLiteral("called from the keyring thread"));
        if (KeyringState::shared().heldBack())
            throw VaultError::unavailable();
        auto outcome = std::make_shared<Outcome>();
        QMetaObject::invokeMethod(
            m_context,
            [make, outcome]() {
                QKeychain::Job *job = make();
                job->setAutoDelete(true);
                job->setInsecureFallback(false);
                QObject::connect(job, &QKeychain::Job::finished, [outcome](QKeychain::Job *finished) {
                    outcome->error = finished->error();
                    outcome->errorText = finished->errorString();
                    if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                        outcome->data = reader->binaryData();
                    outcome->done.release();
                });
                job->start();
            },
            Qt::QueuedConnection);
        if (!outcome->done.tryAcquire(1, callLimitMs)) {
            qCWarning(lcVault) << "The keyring did not answer within" << callLimitMs / 1000 << "seconds.";
            KeyringState::shared().refused(KeyringState::Status::locked);
            throw VaultError::unavailable();
        }
        return outcome;
    }

    static void check(const Outcome &outcome, const char *what)
    {
        if (outcome.error == QKeychain::NoError) {
            KeyringState::shared().answered();
            return;
        }
        // Error texts from the keyring name the service and item, never the secret.
        qCWarning(lcVault) << "Keyring" << what << "failed:" << outcome.error << outcome.errorText;
        if (meansUnavailable(outcome.error, outcome.errorText)) {
            KeyringState::shared().refused(meansAbsent(outcome.error, outcome.errorText) ? KeyringState::Status::absent
                                                                                         : KeyringState::Status::locked);
            throw VaultError::unavailable();
        }
        throw VaultError::failed(outcome.errorText);
    }

    QThread *m_thread;
    QObject *m_context;
};
} // namespace

SecretStore &keychainSecretStore()
{
    // Lives for the whole process: the worker thread may still finish a late job at exit.
    static auto *store = new KeychainSecretStore;
    return *store;
}
