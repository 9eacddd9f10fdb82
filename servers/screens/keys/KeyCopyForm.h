#pragma once

// The sheet that brings a key's private half here from another of the user's devices: it files a
// key request (after the owner confirms), looks for the answer every 2 seconds for at most 10
// minutes, and imports the key that comes, once account sync has checked it is the key asked for.
// When no device answers it offers to ask again or to import the key file. Main thread.

#include "servers/ManagedKey.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ImportKeyForm;
class SshKeyLibrary;
class SyncService;
class TaskHandle;

// What the copy asks of account sync; tests hand in their own.
struct KeyCopyAccount {
    std::function<bool()> signedIn;
    std::function<QCoro::Task<void>(bool force)> refreshDevicesSeen;
    // Confirms with the owner and files the request; its id. Throws TaskCancelled when the owner
    // does not confirm.
    std::function<QCoro::Task<QString>(ManagedKey key)> requestKey;
    // The private key text once a device of the account sent the key asked for; none before.
    std::function<QCoro::Task<std::optional<QString>>(QString requestID, QString fingerprint)> receivedKey;
    std::function<QCoro::Task<void>(QString requestID)> cancelRequest;
    std::function<QCoro::Task<void>()> syncNow;

    static KeyCopyAccount of(SyncService &sync);
};

class KeyCopyForm : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("servers/screens/keys/ImportKeyForm.h")
    Q_PROPERTY(QString title READ title CONSTANT)
    // "asking", "waiting", "done", "expired" or "failed".
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString seenText READ seenText NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(ImportKeyForm *importing READ importing NOTIFY importingChanged)

public:
    enum class Phase { asking, waiting, done, expired, failed };
    static constexpr double lookEvery = 2;      // seconds between look-ups
    static constexpr double requestLasts = 600; // seconds a request is waited for

    // `sync` names the device waited for (may be none); `onCopied` runs once the key is here.
    KeyCopyForm(SshKeyLibrary *library, SyncService *sync, KeyCopyAccount account, ManagedKey key,
                std::function<void()> onCopied = {}, QObject *parent = nullptr);
    ~KeyCopyForm() override;

    QString title() const;
    Phase phase() const { return m_phase; }
    QString phaseName() const;
    QString failure() const { return m_failure; }
    std::optional<QString> requestID() const { return m_requestID; }
    // The most recently seen device, other than this one, that holds the key; none when no holder
    // was seen in the last 30 days.
    std::optional<KeyHolder> holder() const;
    QString holderName() const;
    QString statusText() const;
    QString seenText() const;
    QString footer() const;
    ImportKeyForm *importing() const;

    // Starts the copy as the sheet opens; "Try Again" starts it anew.
    Q_INVOKABLE void start();
    Q_INVOKABLE void tryAgain() { start(); }
    // "Cancel": the waiting request is cancelled on the account, then the sheet closes.
    Q_INVOKABLE void cancel();
    // "Import…" in the expired and failed phases.
    Q_INVOKABLE void startImporting();
    Q_INVOKABLE void importingDismissed();

Q_SIGNALS:
    void changed();
    void importingChanged();
    // The sheet closes.
    void finished();

private:
    QCoro::Task<void> copy(TaskHandle handle);
    void setPhase(Phase phase, QString failure = {});
    void arrived();

    QPointer<SshKeyLibrary> m_library;
    QPointer<SyncService> m_sync;
    KeyCopyAccount m_account;
    ManagedKey m_key;
    std::function<void()> m_onCopied;
    Phase m_phase = Phase::asking;
    QString m_failure;
    std::optional<QString> m_requestID;
    std::unique_ptr<TaskHandle> m_task;
    QPointer<ImportKeyForm> m_importing;
};
