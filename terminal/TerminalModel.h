#pragma once

// One terminal of a server: a shell on the connection's own SSH session, or a terminal the
// server's daemon keeps. The model holds the terminal's record, follows its output stream and
// hands the bytes to the views that show it. Main thread only; the connection owns the models,
// one per terminal id, and every view talks to the model rather than to the daemon.

#include "core/Date.h"
#include "core/TaskHandle.h"
#include "daemon/wire/TerminalInfo.h"
#include "terminal/PrivateModeScanner.h"
#include "terminal/TerminalConnection.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SshTerminal;

// A view showing a terminal, as the model sees it.
class TerminalScreenSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TerminalScreenSink() override = default;
    // Output bytes for the screen.
    virtual void feed(const QByteArray &bytes) = 0;
    // Back to an empty screen (a full replay follows).
    virtual void reset() = 0;
};

class TerminalModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(TerminalInfo info READ info NOTIFY infoChanged)
    Q_PROPERTY(std::optional<QString> problem READ problem WRITE setProblem NOTIFY problemChanged)
    Q_PROPERTY(bool focusRequested READ focusRequested WRITE setFocusRequested NOTIFY focusRequestedChanged)

public:
    // Where the terminal runs: a shell on the SSH session (carrying it) or the daemon.
    struct Backend {
        std::shared_ptr<SshTerminal> shell;

        static Backend ssh(std::shared_ptr<SshTerminal> shell) { return Backend{std::move(shell)}; }
        static Backend daemon() { return Backend{}; }
        bool isSsh() const { return shell != nullptr; }
        bool isDaemon() const { return shell == nullptr; }
    };

    // The most output an SSH shell keeps for a view opened later.
    static constexpr qsizetype historyLimit = 0x100000;
    // The most Base64 text of daemon output kept while detached.
    static constexpr qint64 earlyLimit = 0x200000;

    // With a shell the backend is `ssh` and reading starts at once; without one it is `daemon`,
    // which does nothing until attached.
    TerminalModel(TerminalInfo info, TerminalConnection *connection, std::shared_ptr<SshTerminal> shell = {},
                  QObject *parent = nullptr);
    ~TerminalModel() override;

    const Backend backend;
    QPointer<TerminalConnection> connection;

    // ---- Observed ----
    const TerminalInfo &info() const { return m_info; }
    // Replaces the record when it differs.
    void setInfo(const TerminalInfo &value);
    const std::optional<QString> &problem() const { return m_problem; }
    void setProblem(const std::optional<QString> &value);
    // A request that the terminal's view take the keyboard; the view sets it back to false.
    bool focusRequested() const { return m_focusRequested; }
    void setFocusRequested(bool value);

    // ---- Plain state ----
    // The views showing the terminal, held weakly (a freed view drops out).
    QList<QPointer<TerminalScreenSink>> screens;
    // The last output of an SSH shell (at most historyLimit bytes); empty for the daemon.
    QByteArray history;
    // Stream offset of the next daemon output byte not yet shown; none before the first attach.
    std::optional<qint64> expected;
    bool attaching = false;
    // A full replay was asked for while attaching: one more attach follows.
    bool attachAgain = false;
    // The next attach replays the whole terminal.
    bool wantsFullReplay = false;
    // Daemon output that came while detached, for after the attach; earlyBytes counts its Base64.
    QList<TerminalOutput> early;
    qint64 earlyBytes = 0;
    // Attached to the daemon terminal, with `expected` valid.
    bool isAttached = false;
    // The SSH read loop.
    std::optional<TaskHandle> readTask;
    std::optional<Date> lastOutputAt;
    bool lastOutputEndsLine = false;

    // The live views.
    QList<TerminalScreenSink *> liveScreens() const;
    bool hasScreens() const { return !liveScreens().isEmpty(); }
    // Whether the program in the terminal has bracketed paste on: none with no screen, false when
    // the first screen's view is gone. Every screen is fed the same output, so the mode is read
    // from that output as the screens' emulators read it.
    std::optional<bool> bracketedPaste() const;

    // Typed bytes for the terminal: queued, and written one block at a time (a block holds what
    // was typed while the previous one was being written). Bytes for an ended terminal are
    // discarded; a failed daemon write shows its sentence in `problem`.
    void send(const QByteArray &bytes);
    QByteArray unsent;
    bool writing = false;

    // Attaches to the daemon terminal ("terminal.attach"): a full replay, or (full false) what
    // follows the expected offset. Failures go to `problem`.
    QCoro::Task<void> attach(bool full);
    // One "terminal.output" of this terminal: bytes already seen are dropped, a gap attaches
    // again, output before the attach is kept for after it.
    void receive(const TerminalOutput &output);
    // Status "ended", then the exit code.
    void markEnded(std::optional<qint64> exitCode);
    // Ends an SSH shell on this side: stops reading, marks it ended here and in the connection's
    // list. Closing the shell's channel is the caller's.
    void close();
    // Starts the SSH read loop (replacing a running one).
    void startReading();

Q_SIGNALS:
    void infoChanged();
    void problemChanged();
    void focusRequestedChanged();

private:
    void applyAttach(const ::TerminalAttach &reply, bool full);
    void keepEarly(const TerminalOutput &output);
    void show(const QByteArray &bytes);
    void attachLater();

    QCoro::Task<void> writeUnsent();

    TerminalInfo m_info;
    std::optional<QString> m_problem;
    bool m_focusRequested = false;
    PrivateModeScanner m_modes;
};
