#pragma once

// The sign-in of one server's agent to the person's provider plan with the agent's own sign-in
// program, run by the daemon in a terminal of its own: the terminal shows live in the sheet, the
// person opens the link it prints and pastes the code the provider's page shows back into it, and
// the daemon reports the outcome once the program has ended. Rides out a lost link by asking
// again (the daemon hands back the same terminal while it runs). Once signed in it offers to move
// the server's chats of the agent to the plan. Main thread only.

#include "agents/PlanChatsOffer.h"
#include "chat/screens/PlanSignInRequest.h"
#include "core/TaskHandle.h"
#include "terminal/TerminalModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class PlanSignInServer;

class TerminalSignIn : public QObject {
    Q_OBJECT
    // "starting", "running", "signedIn" or "failed".
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString startingText READ startingText NOTIFY changed)
    // The terminal the sign-in program runs in, while running; null otherwise.
    Q_PROPERTY(TerminalModel *terminal READ terminalObject NOTIFY changed)
    Q_PROPERTY(QString instructions READ instructions CONSTANT)
    Q_PROPERTY(bool canOpenPage READ canOpenPage NOTIFY changed)
    Q_PROPERTY(QUrl signInLink READ signInLink NOTIFY changed)
    // The line under the buttons: the code's problem (`hasCodeProblem`), else how typing works.
    Q_PROPERTY(QString codeNote READ codeNote NOTIFY changed)
    Q_PROPERTY(bool hasCodeProblem READ hasCodeProblem NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // What the sign-in program printed last, once it has ended without signing in (its own words
    // for what went wrong); empty otherwise.
    Q_PROPERTY(QString endedOutput READ endedOutput NOTIFY changed)
    Q_PROPERTY(QString signedInText READ signedInText CONSTANT)
    Q_PROPERTY(QString closeTitle READ closeTitle NOTIFY changed)

public:
    enum class Phase { starting, running, signedIn, failed };

    static constexpr double closeDelay = 1.5; // seconds the signed-in form stays with nothing to offer
    static constexpr double loginLimit = 30;  // "agents.login"
    static constexpr double waitLimit = 1020; // "agents.login_wait"
    static constexpr int loginCols = 80;
    static constexpr int loginRows = 16;
    static constexpr int reconnectCycles = 3;   // lost links in a row while the terminal runs
    static constexpr int endedOutputLines = 40; // the program's last lines kept on show after it ended

    TerminalSignIn(PlanSignInRequest request, std::shared_ptr<PlanSignInServer> server, QObject *parent = nullptr);
    ~TerminalSignIn() override;

    Phase phase() const { return m_phase; }
    QString phaseName() const;
    bool reconnecting() const { return m_reconnecting; }
    bool checkingCode() const { return m_checkingCode; }
    int attempt() const { return m_attempt; }
    int retries() const { return m_retries; }
    TerminalModel *terminalObject() const { return m_terminal.get(); }
    const std::shared_ptr<TerminalModel> &terminal() const { return m_terminal; }
    const std::optional<PlanChatsOffer> &offer() const { return m_offer; }
    QString title() const;
    QString startingText() const;
    QString instructions() const;
    bool canOpenPage() const { return m_terminal && m_terminal->signInLink().has_value(); }
    QUrl signInLink() const { return m_terminal ? m_terminal->signInLinkUrl() : QUrl(); }
    QString codeNote() const;
    bool hasCodeProblem() const { return m_codeProblem.has_value(); }
    const std::optional<QString> &codeProblem() const { return m_codeProblem; }
    QString status() const;
    QString explanation() const;
    QString failure() const { return m_failure; }
    QString endedOutput() const { return m_phase == Phase::failed ? m_endedOutput : QString(); }
    QString signedInText() const;
    QString closeTitle() const;

    // Starts the first attempt.
    void start();
    Q_INVOKABLE void tryAgain();
    // The app came back to the front: a running sign-in asks the daemon again.
    Q_INVOKABLE void becameActive();
    // The pasted text: a code is typed into the program with Return; anything else is refused.
    Q_INVOKABLE void paste(const QString &text);
    // "Cancel" or "Done".
    Q_INVOKABLE void close();
    // The sheet is going: the terminal is let go and, unless signed in, the daemon told to cancel.
    void stop();
    // The delayed close after a sign-in (also the chats offer's `done`).
    void closeLater();

Q_SIGNALS:
    void changed();
    // Signed in with chats to offer the plan to (`offer()`).
    void offered();
    // The sheet closes.
    void dismissRequested();

private:
    void setAttempt(int attempt);
    void setPhase(Phase phase);
    void setFailed(QString message);
    void setReconnecting(bool value);
    void watch(const std::shared_ptr<TerminalModel> &model);
    QString serverName() const;
    QString agentTitle() const;
    QString providerName() const;
    static QCoro::Task<void> run(QPointer<TerminalSignIn> self, std::shared_ptr<PlanSignInServer> server, TaskHandle handle);
    static QCoro::Task<void> fail(QPointer<TerminalSignIn> self, std::shared_ptr<PlanSignInServer> server, TaskHandle handle,
                                  std::exception_ptr error);
    void finish();

    PlanSignInRequest m_request;
    std::shared_ptr<PlanSignInServer> m_server;
    Phase m_phase = Phase::starting;
    std::shared_ptr<TerminalModel> m_terminal; // while running
    int m_attempt = 0;
    int m_retries = 0;
    bool m_reconnecting = false;
    bool m_checkingCode = false;
    std::optional<QString> m_codeProblem;
    std::optional<PlanChatsOffer> m_offer;
    QString m_failure;
    QString m_endedOutput;
    TaskHandle m_task;
    QMetaObject::Connection m_refusals;
    QMetaObject::Connection m_links;
    bool m_started = false;
    bool m_stopped = false;
    bool m_closing = false;
};
