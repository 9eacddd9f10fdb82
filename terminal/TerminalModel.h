#pragma once

// One terminal of a server: a shell on the connection's own SSH session, or a terminal the
// server's daemon keeps. The model holds the terminal's record, follows its output stream and
// hands the bytes to the views that show it. Main thread only; the connection owns the models,
// one per terminal id, and every view talks to the model rather than to the daemon.

#include "core/Clock.h"
#include "core/Date.h"
#include "core/TaskHandle.h"
#include "connection/wire/TerminalInfo.h"
#include "terminal/PrivateModeScanner.h"
#include "terminal/TerminalConnection.h"
#include "terminal/TerminalSizes.h"
#include "terminal/snippets/Snippet.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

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
    // Whether the screen's emulator view still exists, and whether it is in a window.
    virtual bool hasView() const { return true; }
    virtual bool inWindow() const { return hasView(); }
    // The grid of the view's engine; none without a view.
    virtual std::optional<TerminalSizes::Grid> grid() const { return std::nullopt; }
    // The text selected in the view; none without a view or a selection.
    virtual std::optional<QString> selectedText() const { return std::nullopt; }
};

class TerminalModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(TerminalInfo info READ info NOTIFY infoChanged)
    Q_PROPERTY(std::optional<QString> problem READ problem WRITE setProblem NOTIFY problemChanged)
    Q_PROPERTY(bool focusRequested READ focusRequested WRITE setFocusRequested NOTIFY focusRequestedChanged)
    Q_PROPERTY(QUrl signInLink READ signInLinkUrl NOTIFY signInLinkChanged)
    Q_PROPERTY(int codesRefused READ codesRefused NOTIFY codesRefusedChanged)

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
    // The most recent output searched for a sign-in link, and kept after a pasted sign-in code.
    static constexpr qsizetype linkSearchLimit = 0x10000;
    static constexpr qsizetype sinceCodeLimit = 4096;
    // Grid changes and layouts settle this long before the terminal is resized.
    static constexpr Duration resizeDelay = std::chrono::milliseconds(150);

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
    // The sign-in page found in a sign-in terminal's output; the model never clears it.
    const std::optional<QUrl> &signInLink() const { return m_signInLink; }
    QUrl signInLinkUrl() const { return m_signInLink.value_or(QUrl()); }
    // How many pasted sign-in codes the program refused.
    int codesRefused() const { return m_codesRefused; }

    // ---- Plain state ----
    // The views showing the terminal, held weakly (a freed view drops out).
    QList<QPointer<TerminalScreenSink>> screens;
    // The last output of an SSH shell or a sign-in program (at most historyLimit bytes); empty for
    // the daemon's other terminals.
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
    // The view registered last; the terminal takes its grid when it is still there.
    QPointer<TerminalScreenSink> newestScreen;
    // The debounced resize and the size settling after a layout.
    ClockTimer pendingResize;
    ClockTimer pendingLayout;
    // The recent output of a sign-in terminal searched for its link.
    QByteArray linkSearch;
    // The output since a sign-in code was pasted; none while no code is watched. The sign-in view
    // sets it to the empty text right after it sent a code.
    std::optional<QString> sinceCode;

    // The live views.
    QList<TerminalScreenSink *> liveScreens() const;
    bool hasScreens() const { return !liveScreens().isEmpty(); }
    // The first live view in the order they were registered; none without one.
    TerminalScreenSink *firstScreen() const;
    // The view whose grid the terminal takes: the newest when still there, else the first.
    TerminalScreenSink *sizingScreen() const;
    // Registers a view and gives it the terminal's content: an SSH shell's kept output, or a full
    // replay from the daemon (which resets every view first).
    void addScreen(TerminalScreenSink *screen);
    // Unregisters a view: the terminal takes the grid of a view that stays; without any, a daemon
    // terminal is detached.
    void removeScreen(TerminalScreenSink *screen);

    // A view's emulator reported a new grid: the terminal is resized to the last of a burst,
    // resizeDelay after it. Grids under 20 x 4 and ended terminals are left alone.
    void requestResize(int cols, int rows);
    // Resizes the terminal now (a daemon terminal already at that grid is left alone).
    void resize(int cols, int rows);
    // A view was laid out in a window: the terminal takes the sizing view's grid once layouts settle.
    void viewLaidOut();
    // The last view went: an attached daemon terminal is detached ("terminal.detach").
    void screensGone();

    // The code to type for a pasted sign-in code: 20 to 1,024 letters, digits, "_", "-" or "#"
    // once white space around it is trimmed; none otherwise.
    static std::optional<QString> signInCode(const QString &pasted);
    // Whether the program in the terminal has bracketed paste on: none with no screen, false when
    // the first screen's view is gone. Every screen is fed the same output, so the mode is read
    // from that output as the screens' emulators read it.
    std::optional<bool> bracketedPaste() const;

    // Typed bytes for the terminal: queued, and written one block at a time (a block holds what
    // was typed while the previous one was being written). Bytes for an ended terminal are
    // discarded; a failed daemon write shows its sentence in `problem`.
    void send(const QByteArray &bytes);
    // Types a snippet filled in with `values`: one bracketed paste when the program has it on
    // (as the first view's engine reads the output), and a Return only when the snippet runs.
    void type(const Snippet &snippet, const SnippetValues &values);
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
    void signInLinkChanged();
    void codesRefusedChanged();

private:
    void applyAttach(const ::TerminalAttach &reply, bool full);
    void keepEarly(const TerminalOutput &output);
    void show(const QByteArray &bytes);
    void attachLater();
    void findSignInLink(const QByteArray &bytes);
    void noteRefusedCode(const QByteArray &bytes);

    QCoro::Task<void> writeUnsent();

    TerminalInfo m_info;
    std::optional<QString> m_problem;
    bool m_focusRequested = false;
    std::optional<QUrl> m_signInLink;
    int m_codesRefused = 0;
    PrivateModeScanner m_modes;
};
