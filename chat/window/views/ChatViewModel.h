#pragma once

// ChatViewModel: what a chat view on screen reads and reports: the transcript list's rows, its
// scroll and paging (through ChatViewState), the live turn's pending messages and foot, the bar
// under the chat, the read marker and the column's held width.

#include "chat/schedules/RepeatBanner.h"
#include "chat/screens/SessionActionHost.h"
#include "chat/session/SessionModel.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppModel;
class ChatScrollState;
class ChatViewState;
class ComposerBar;
class ComposerServer;
class ControlsRowModel;
class ServerControlsLink;
class MarksRead;
class ShownRows;
class TranscriptContext;
class TranscriptRowList;
class WidthHold;
Q_MOC_INCLUDE("chat/window/ChatScrollState.h")
Q_MOC_INCLUDE("chat/window/ChatViewState.h")
Q_MOC_INCLUDE("chat/window/MarksRead.h")
Q_MOC_INCLUDE("chat/window/WidthHold.h")
Q_MOC_INCLUDE("chat/transcript/views/TranscriptContext.h")
Q_MOC_INCLUDE("chat/composer/ComposerBar.h")
Q_MOC_INCLUDE("chat/controls/ControlsRowModel.h")

class ChatViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // Given once, before the view is complete.
    Q_PROPERTY(SessionModel *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY sessionChanged)
    // Builds a composer for the chat (off in tests that show no composer).
    Q_PROPERTY(bool makesComposer MEMBER m_makesComposer)
    // The window's actions: a chat on the daemon asks there before it switches to another agent's
    // model (the agent-switch dialog).
    Q_PROPERTY(SessionActionHost *actionHost MEMBER m_actionHost NOTIFY actionHostChanged)

    Q_PROPERTY(ChatScrollState *scroll READ scroll NOTIFY sessionChanged)
    Q_PROPERTY(ChatViewState *paging READ paging NOTIFY sessionChanged)
    Q_PROPERTY(WidthHold *widthHold READ widthHold CONSTANT)
    Q_PROPERTY(MarksRead *marksRead READ marksRead NOTIFY sessionChanged)
    Q_PROPERTY(TranscriptContext *context READ context CONSTANT)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(QObject *composer READ composer NOTIFY sessionChanged)
    // The controls row beside the composer; null without a composer.
    Q_PROPERTY(ControlsRowModel *controls READ controls NOTIFY sessionChanged)
    // The banner over the composer while the chat repeats a message.
    Q_PROPERTY(RepeatBanner *repeatBanner READ repeatBanner NOTIFY sessionChanged)
    // The full-access confirmation is on show.
    Q_PROPERTY(
        bool confirmingFullAccess READ confirmingFullAccess WRITE setConfirmingFullAccess NOTIFY confirmingFullAccessChanged)

    Q_PROPERTY(bool awaitingHistory READ awaitingHistory NOTIFY changed)
    Q_PROPERTY(bool loadingEarlier READ loadingEarlier NOTIFY changed)
    Q_PROPERTY(bool findingPending READ findingPending NOTIFY changed)
    Q_PROPERTY(bool bannerIsQuestion READ bannerIsQuestion NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString emptyPrompt READ emptyPrompt NOTIFY changed)
    // "archived", "aiOff" or "composer".
    Q_PROPERTY(QString bottomBar READ bottomBar NOTIFY changed)
    // The app model of the engine, for the bars that act on the chat's server.
    Q_PROPERTY(QObject *app READ appObject NOTIFY sessionChanged)
    Q_PROPERTY(QString archivedTitle READ archivedTitle NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool restoring READ restoring NOTIFY changed)
    // "wren" (the chat's wren, with footText beside it), "waiting" (footText alone), "working"
    // (the working mark) or "".
    Q_PROPERTY(QString foot READ foot NOTIFY changed)
    // Beside the foot: "Waiting for you: 1 browser request" while asks wait, else "Working…"
    // while the agent works, else "".
    Q_PROPERTY(QString footText READ footText NOTIFY changed)
    // The chat's id on its daemon.
    Q_PROPERTY(QString sessionID READ sessionID NOTIFY changed)
    // "Send Again" under the chat's last message, when its turn failed before the agent did
    // anything for it and nothing else waits to go.
    Q_PROPERTY(bool offersSendAgain READ offersSendAgain NOTIFY changed)
    // The pending messages above and below the foot: {clientID, item, kind, label, symbol,
    // orange, buttons}.
    Q_PROPERTY(QVariantList pendingAbove READ pendingAbove NOTIFY changed)
    Q_PROPERTY(QVariantList pendingBelow READ pendingBelow NOTIFY changed)

public:
    explicit ChatViewModel(QObject *parent = nullptr);
    ~ChatViewModel() override;

    SessionModel *session() const { return m_session; }
    void setSession(SessionModel *session);
    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);

    ChatScrollState *scroll() const;
    ChatViewState *paging() const { return m_paging.get(); }
    WidthHold *widthHold() const { return m_widthHold.get(); }
    MarksRead *marksRead() const { return m_marksRead.get(); }
    TranscriptContext *context() const { return m_context.get(); }
    QAbstractItemModel *rows() const;
    QObject *composer() const;
    ControlsRowModel *controls() const { return m_controls.get(); }
    RepeatBanner *repeatBanner() const { return m_repeatBanner.get(); }
    bool confirmingFullAccess() const { return m_confirmingFullAccess; }
    void setConfirmingFullAccess(bool value);

    bool awaitingHistory() const;
    bool loadingEarlier() const;
    bool findingPending() const;
    bool bannerIsQuestion() const;
    QString title() const;
    QString emptyPrompt() const;
    QString bottomBar() const;
    QObject *appObject() const;
    QString footText() const;
    QString sessionID() const;
    // The foot wren's frame in the transcript's visible coordinates (0 at the visible top), or
    // gone from the screen: the header shows the wren while the foot's is out of sight.
    Q_INVOKABLE void footWrenFrame(double top, double bottom);
    Q_INVOKABLE void footWrenGone();
    QString archivedTitle() const;
    QString problem() const;
    bool restoring() const { return m_restoring; }
    QString foot() const;
    bool offersSendAgain() const;
    Q_INVOKABLE void sendAgain();
    QVariantList pendingAbove() const { return pending(false); }
    QVariantList pendingBelow() const { return pending(true); }

    // ---- The list's reports ----
    // The list's geometry: the visible top below the content's top, content and visible heights.
    Q_INVOKABLE void geometry(double fromTop, double contentHeight, double screen);
    // 0 idle, 1 tracking, 2 interacting, 3 decelerating, 4 animating.
    Q_INVOKABLE void phase(int phase);
    Q_INVOKABLE void trackRow(const QString &rowID, double minY, double maxY);
    // The list moved its content by `dy` to hold a row still.
    Q_INVOKABLE void listShifted(double dy);
    Q_INVOKABLE void open();
    Q_INVOKABLE void savePlace();
    Q_INVOKABLE void showEarlier();
    Q_INVOKABLE void goToLatest();
    Q_INVOKABLE void historyWaitStarted();

    // ---- Actions ----
    Q_INVOKABLE void pendingAction(const QString &clientID, const QString &action);
    Q_INVOKABLE void restoreArchived();
    // The full-access confirmation was accepted.
    Q_INVOKABLE void giveFullAccess();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void sessionChanged();
    void changed();
    void scrollToBottom(bool animated);
    void scrollTo(double fromTop);
    void scrollRowToTop(const QString &rowID);
    void holdRow(const QString &rowID);
    void heldPageIn();
    void releaseRow();
    void confirmingFullAccessChanged();
    void actionHostChanged();

private:
    void build();
    QVariantList pending(bool below) const;
    void setRestoring(bool value);
    void buildControls(AppModel *app, QUuid serverID);
    // The chat's connections in its transcript: the other chats' titles, wrens and colours.
    void wirePeers(AppModel *app);
    bool footWrens() const;
    int waitingAsks() const;

    QPointer<SessionModel> m_session;
    QPointer<SessionActionHost> m_actionHost;
    QString m_serverID;
    bool m_makesComposer = true;
    bool m_complete = false;
    bool m_restoring = false;
    bool m_confirmingFullAccess = false;
    // What the rows decide (the empty prompt and the foot) as last told: a change to the rows
    // alone, which a streaming reply makes many times a second, tells the view only when these move.
    QString m_toldEmptyPrompt;
    QString m_toldFoot;
    bool m_toldSendAgain = false;
    std::unique_ptr<ChatViewState> m_paging;
    std::unique_ptr<WidthHold> m_widthHold;
    std::unique_ptr<MarksRead> m_marksRead;
    std::unique_ptr<TranscriptContext> m_context;
    // What tells the transcript that a command's terminal came, went or moved.
    QList<QMetaObject::Connection> m_runConnections;
    QList<QMetaObject::Connection> m_peerConnections;
    std::unique_ptr<TranscriptRowList> m_source;
    std::unique_ptr<ShownRows> m_rows;
    std::unique_ptr<ComposerServer> m_composerServer;
    std::unique_ptr<ComposerBar> m_composer;
    std::unique_ptr<ServerControlsLink> m_controlsServer;
    std::unique_ptr<ControlsRowModel> m_controls;
    std::unique_ptr<RepeatBanner> m_repeatBanner;
    // The bars of the chat shown before: the views bind to them until they hear of the new ones.
    struct RetiredBars;
    std::unique_ptr<RetiredBars> m_retired;
};
