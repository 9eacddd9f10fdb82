#pragma once

// One saved files view on screen (its own window, the main window's detail, or beside a chat):
// the two panes and the copier made from the stored view, every move of a pane written back, the
// active pane, go-to requests, the "Go to Folder" question, the title and server, the bottom
// controls (hidden files, transfers), the note of the last transfer, and the name-conflict
// prompt's words. Beside a chat whose side pane is narrow only the right pane shows.

#include "core/TaskHandle.h"
#include "files/FileCopier.h"
#include "files/FilePane.h"
#include "files/views/PaneCommands.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>

class AppModel;
class Transfer;
class TransferQueue;
Q_MOC_INCLUDE("files/FilePane.h")
Q_MOC_INCLUDE("files/FileCopier.h")
Q_MOC_INCLUDE("files/TransferQueue.h")

class FilesViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The files view shown; empty with `followsSelection`: the main window's files selection.
    Q_PROPERTY(QString itemID READ itemID WRITE setItemID NOTIFY itemIDChanged)
    Q_PROPERTY(bool followsSelection READ followsSelection WRITE setFollowsSelection NOTIFY itemIDChanged)
    Q_PROPERTY(bool inChatPane READ inChatPane WRITE setInChatPane NOTIFY layoutChanged)
    Q_PROPERTY(bool chatPaneExpanded READ chatPaneExpanded WRITE setChatPaneExpanded NOTIFY layoutChanged)
    // The width the view has now: beside a chat, a pane wide enough for both sides shows both.
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY wideChanged)
    // The chat the view stands beside (for "Open in Vantle").
    Q_PROPERTY(QString chatID READ chatID WRITE setChatID NOTIFY chatChanged)
    Q_PROPERTY(QString chatServerID READ chatServerID WRITE setChatServerID NOTIFY chatChanged)

    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)
    Q_PROPERTY(double minimumWidth READ minimumWidth NOTIFY layoutChanged)
    Q_PROPERTY(double minimumHeight READ minimumHeight NOTIFY layoutChanged)
    Q_PROPERTY(double transferListHeight READ transferListHeight NOTIFY layoutChanged)

    Q_PROPERTY(bool loaded READ loaded NOTIFY panesChanged)
    Q_PROPERTY(FilePane *left READ left NOTIFY panesChanged)
    Q_PROPERTY(FilePane *right READ right NOTIFY panesChanged)
    Q_PROPERTY(FileCopier *copier READ copier NOTIFY panesChanged)
    Q_PROPERTY(PaneCommands *leftCommands READ leftCommands NOTIFY panesChanged)
    Q_PROPERTY(PaneCommands *rightCommands READ rightCommands NOTIFY panesChanged)
    // "left" or "right"; the narrow layout's only pane is always active.
    Q_PROPERTY(QString active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(PaneCommands *activeCommands READ activeCommands NOTIFY activeChanged)

    Q_PROPERTY(bool hasItem READ hasItem NOTIFY titleChanged)
    // The view's Files item was closed (or never was): the view says so instead of loading.
    Q_PROPERTY(bool closed READ closed NOTIFY titleChanged)
    Q_PROPERTY(QString closedTitle READ closedTitle CONSTANT)
    Q_PROPERTY(QString closedText READ closedText CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY titleChanged)

    // The "Go to Folder" question: open while `goingTo` is "left" or "right".
    Q_PROPERTY(QString goingTo READ goingTo NOTIFY goToChanged)
    Q_PROPERTY(QString goToPath READ goToPath WRITE setGoToPath NOTIFY goToChanged)

    Q_PROPERTY(bool showHidden READ showHidden WRITE setShowHidden NOTIFY hiddenChanged)
    Q_PROPERTY(QString hiddenLabel READ hiddenLabel NOTIFY wideChanged)
    Q_PROPERTY(bool showingTransfers READ showingTransfers WRITE setShowingTransfers NOTIFY transfersChanged)
    Q_PROPERTY(TransferQueue *transfers READ transfers NOTIFY transfersChanged)
    Q_PROPERTY(bool transferListShown READ transferListShown NOTIFY transfersChanged)
    Q_PROPERTY(QString transfersLabel READ transfersLabel NOTIFY transfersChanged)
    Q_PROPERTY(QString transfersHelp READ transfersHelp NOTIFY transfersChanged)
    Q_PROPERTY(QString runningNote READ runningNote NOTIFY transfersChanged)
    // The note of the transfer that ended last; empty for none.
    Q_PROPERTY(QString lastNote READ lastNote NOTIFY transfersChanged)
    Q_PROPERTY(bool lastNoteFinished READ lastNoteFinished NOTIFY transfersChanged)

    // The saved servers for the place menus, by group (named groups first by name, then the one
    // without a name): [{header: true, name}] before each group, then [{id, name, header: false}].
    Q_PROPERTY(QVariantList servers READ servers NOTIFY serversChanged)
    Q_PROPERTY(QString conflictTitle READ conflictTitle NOTIFY conflictChanged)
    Q_PROPERTY(QStringList conflictButtons READ conflictButtons NOTIFY conflictChanged)
    Q_PROPERTY(QString conflictMessage READ conflictMessage CONSTANT)

public:
    explicit FilesViewModel(QObject *parent = nullptr);
    ~FilesViewModel() override;

    // The app model (tests; views take it from their engine).
    void setApp(AppModel *app);
    void classBegin() override {}
    void componentComplete() override;

    QString itemID() const { return m_itemID; }
    void setItemID(const QString &id);
    bool followsSelection() const { return m_followsSelection; }
    void setFollowsSelection(bool value);
    bool inChatPane() const { return m_inChatPane; }
    void setInChatPane(bool value);
    bool chatPaneExpanded() const { return m_chatPaneExpanded; }
    void setChatPaneExpanded(bool value);
    QString chatID() const { return m_chatID; }
    void setChatID(const QString &id);
    QString chatServerID() const { return m_chatServerID; }
    void setChatServerID(const QString &id);

    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double value);

    // Both sides show: in a view of its own, beside a chat with the whole window, or beside a
    // chat whose pane is at least bothSidesWidth wide; else the right side alone.
    static constexpr double bothSidesWidth = 680;
    bool wide() const { return !m_inChatPane || m_chatPaneExpanded || m_availableWidth >= bothSidesWidth; }
    // Not from the width the view has, which follows from it.
    double minimumWidth() const { return !m_inChatPane || m_chatPaneExpanded ? bothSidesWidth : 300; }
    double minimumHeight() const { return m_inChatPane ? 240 : 400; }
    double transferListHeight() const { return m_inChatPane ? 96 : 140; }

    bool loaded() const { return m_left && m_right && m_copier; }
    FilePane *left() const { return m_left; }
    FilePane *right() const { return m_right; }
    FileCopier *copier() const { return m_copier; }
    PaneCommands *leftCommands() const { return m_leftCommands; }
    PaneCommands *rightCommands() const { return m_rightCommands; }
    QString active() const;
    void setActive(const QString &side);
    PaneCommands *activeCommands() const;
    FilePane *activePane() const;

    bool hasItem() const;
    bool closed() const;
    QString closedTitle() const { return tr("Files Closed"); }
    QString closedText() const { return tr("These Files were closed. New Files is in the server's menu."); }
    QString title() const;
    QString subtitle() const;
    Q_INVOKABLE void rename(const QString &name);
    // Closes the view (and its opening on the server).
    Q_INVOKABLE void close();

    QString goingTo() const { return m_goingTo; }
    QString goToPath() const { return m_goToPath; }
    void setGoToPath(const QString &path);
    // Opens the question for a pane ("left", "right", or "" for the active one), filled with its path.
    Q_INVOKABLE void openGoTo(const QString &side = {});
    Q_INVOKABLE void goToFolder();
    Q_INVOKABLE void cancelGoTo();

    bool showHidden() const;
    void setShowHidden(bool value);
    QString hiddenLabel() const;
    bool showingTransfers() const { return m_showingTransfers; }
    void setShowingTransfers(bool value);
    TransferQueue *transfers() const;
    bool transferListShown() const;
    QString transfersLabel() const;
    int runningCount() const;
    QString transfersHelp() const;
    QString runningNote() const;
    QString lastNote() const;
    bool lastNoteFinished() const;

    QVariantList servers() const;
    QString conflictTitle() const;
    QStringList conflictButtons() const;
    QString conflictMessage() const;
    // 0 replace, 1 keep both, 2 skip, anything else drops the plan.
    Q_INVOKABLE void resolveConflict(int button);

    // The load of the shown view (awaitable in tests).
    QCoro::Task<void> load();

Q_SIGNALS:
    void itemIDChanged();
    void layoutChanged();
    // Whether both sides show, and the width the view has (apart from layoutChanged, which the
    // view's own size follows).
    void wideChanged();
    void chatChanged();
    void panesChanged();
    void activeChanged();
    void titleChanged();
    void goToChanged();
    void hiddenChanged();
    void transfersChanged();
    void conflictChanged();
    void serversChanged();

private:
    std::optional<QUuid> shownID() const;
    void restartLoad();
    void goToRequested();
    void wirePanes();

    QPointer<AppModel> m_app;
    bool m_complete = false;
    QString m_itemID;
    bool m_followsSelection = false;
    bool m_inChatPane = false;
    bool m_chatPaneExpanded = false;
    double m_availableWidth = 0;
    QString m_chatID;
    QString m_chatServerID;
    // Owned (children); a new load drops the earlier ones later, when no task of theirs runs.
    QPointer<FilePane> m_left;
    QPointer<FilePane> m_right;
    QPointer<FileCopier> m_copier;
    QPointer<PaneCommands> m_leftCommands;
    QPointer<PaneCommands> m_rightCommands;
    bool m_activeLeft = false;
    QString m_goingTo;
    QString m_goToPath;
    bool m_showingTransfers = true;
    QList<QMetaObject::Connection> m_paneWatches;
    QList<QMetaObject::Connection> m_appWatches;
    KeyedTask m_loading;
    std::optional<QUuid> m_lastGoTo;
};
