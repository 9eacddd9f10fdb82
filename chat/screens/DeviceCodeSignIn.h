#pragma once

// The device-code sign-in of one server's agent to the user's provider plan: the daemon starts the
// agent's own sign-in and hands back a web address and a short code, the person approves on the
// provider's page, and the daemon reports the outcome. Keeps in step with the daemon across a lost
// link and when the app comes back to the front. Only the address, the code and the outcome pass
// through it. Main thread only.

#include "chat/screens/PlanSignInRequest.h"
#include "core/Date.h"
#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class PlanSignInServer;

class DeviceCodeSignIn : public QObject {
    Q_OBJECT
    // "starting", "waiting", "signedIn" or "failed".
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString startingText READ startingText NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString codeAccessibleName READ codeAccessibleName NOTIFY changed)
    // Follows the app clock; `tick()` asks for a fresh reading.
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY ticked)
    Q_PROPERTY(bool expired READ expired NOTIFY ticked)
    Q_PROPERTY(QString signedInText READ signedInText NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QString closeTitle READ closeTitle NOTIFY changed)

public:
    enum class Phase { starting, waiting, signedIn, failed };
    // The identity of the running sign-in task: `check` asks the daemon first, `fresh` asks for a
    // code at once. Every change restarts the task; the counter only grows.
    struct Step {
        bool check = true;
        int n = 0;
    };

    static constexpr double defaultExpiry = 900;  // seconds a code lasts when the daemon says nothing
    static constexpr double closeDelay = 1.5;     // seconds the signed-in label stays
    static constexpr double askLimit = 75;        // "agents.login"
    static constexpr double checkLimit = 4;       // "agents.login_wait", asked whether done
    static constexpr double waitLimit = 1020;     // "agents.login_wait", waiting for the approval
    static constexpr double noCodeWaitLimit = 90; // "agents.login_wait", for a sign-in that gave no code

    DeviceCodeSignIn(PlanSignInRequest request, std::shared_ptr<PlanSignInServer> server, QObject *parent = nullptr);
    ~DeviceCodeSignIn() override;

    Phase phase() const { return m_phase; }
    QString phaseName() const;
    bool reconnecting() const { return m_reconnecting; }
    const Step &step() const { return m_step; }
    QString title() const;
    QString startingText() const;
    QString url() const { return m_url; }
    QString code() const { return m_code; }
    QString codeAccessibleName() const;
    const Date &expiry() const { return m_expiry; }
    QString expiryText() const;
    bool expired() const;
    QString signedInText() const;
    QString failure() const { return m_failure; }
    QString footer() const;
    QString closeTitle() const;

    // Starts the first task (asking the daemon first).
    void start();
    Q_INVOKABLE void tryAgain();
    // The app came back to the front.
    Q_INVOKABLE void becameActive();
    // "Cancel" or "Done": a code on screen is cancelled on the daemon; the sheet closes.
    Q_INVOKABLE void close();
    Q_INVOKABLE void tick() { Q_EMIT ticked(); }
    // The sheet is going without a word to the daemon (a newer request replaced it): the task ends
    // here, and nothing it was waiting for changes anything any more.
    void stop() { m_task.cancel(); }

Q_SIGNALS:
    void changed();
    void ticked();
    // The sheet closes.
    void dismissRequested();

private:
    enum class Outcome { signedIn, pending, notSignedIn, failed };
    void setStep(Step step);
    void setPhase(Phase phase);
    void setReconnecting(bool value);
    QString serverName() const;
    static QCoro::Task<void> run(QPointer<DeviceCodeSignIn> self, std::shared_ptr<PlanSignInServer> server, TaskHandle handle,
                                 Step step);
    static QCoro::Task<void> ask(QPointer<DeviceCodeSignIn> self, std::shared_ptr<PlanSignInServer> server, TaskHandle handle);
    // Returns true when the error ended the task's work here.
    static QCoro::Task<void> fail(QPointer<DeviceCodeSignIn> self, std::shared_ptr<PlanSignInServer> server, TaskHandle handle,
                                  std::exception_ptr error);
    void finish();

    PlanSignInRequest m_request;
    std::shared_ptr<PlanSignInServer> m_server;
    Phase m_phase = Phase::starting;
    Step m_step;
    bool m_reconnecting = false;
    QString m_url;
    QString m_code;
    Date m_expiry;
    QString m_failure;
    TaskHandle m_task;
    bool m_running = false;
};
