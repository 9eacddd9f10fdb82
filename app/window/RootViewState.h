#pragma once

// The state of one main window's root view: the sidebar's visibility and search text, the chat or
// server page the window remembers across launches, and the window-level sheets and alerts with
// the requests that open them. Every main window has its own; they share the one app model, so a
// request one window takes is gone for the others. The lifecycle tasks of the window hook onto
// its appeared/activity signals.

#include "app/model/SidebarSheet.h"
#include "servers/Server.h"

#include <QObject>
#include <QString>

#include <optional>

class AppModel;

class RootViewState : public QObject {
    Q_OBJECT
public:
    // The one sheet on screen; when several are asked for at once the first of this order shows.
    enum class Sheet {
        none,
        addServer,
        sidebarSheet,
        unlock,
        device,
        chooseServer,
        account,
        archive,
        qrLink,
        editForward,
        usage
    };
    Q_ENUM(Sheet)
    enum class Alert { none, terminalProblem, keyRequestGone, linkProblem, saveProblem };
    Q_ENUM(Alert)

    explicit RootViewState(AppModel &app, QObject *parent = nullptr);

    // ---- Sidebar ----
    // Whether the sidebar column shows (all columns) or only the detail does.
    bool sidebarShown() const { return m_sidebarShown; }
    // All columns when only the detail shows, else the detail alone. While the window has no room
    // for the sidebar beside the detail, it shows the sidebar over the detail instead, or puts it
    // away again.
    void toggleSidebar();
    // The window's width and the least width its detail needs (a chat with its pane beside it):
    // the sidebar stands beside the detail only while both fit, at the sidebar's least width.
    void setRoom(double windowWidth, double detailMinimum);
    static bool sidebarFits(double windowWidth, double detailMinimum);
    static constexpr double sidebarMinimum = 240;
    // The sidebar stands beside the detail.
    bool sidebarDocked() const { return m_sidebarShown && sidebarFits(m_windowWidth, m_detailMinimum); }
    // The sidebar shows over the detail, asked for while there was no room beside it; choosing
    // something in it (a row, or a menu's entry that brings a sheet), or the room coming back,
    // puts it away.
    bool sidebarFloating() const { return m_sidebarFloating; }
    void closeFloatingSidebar();
    const QString &search() const { return m_search; }
    void setSearch(QString text);

    // ---- The window's remembered selection ("<server>/<chat>", "<server>/" or empty) ----
    const QString &savedSelection() const { return m_savedSelection; }
    void setSavedSelection(QString text);
    // The chat or server page a remembered text names; none when it names neither.
    struct Restored {
        std::optional<QString> chatID; // with serverID
        std::optional<QUuid> serverID;
    };
    static Restored parseSelection(const QString &saved);
    // The text that remembers the app model's selection.
    static QString selectionText(const AppModel &app);

    // ---- Coming on screen and going ----
    // Restores the remembered selection unless the app model shows something already, takes the
    // sheet and set-up requests made while no main window showed, and opens the account sheet
    // when this device was removed from the account.
    void appear();
    void disappear();
    bool shown() const { return m_shown; }
    // The window became the active one (the unlock prompt may come back) or stopped being it
    // (the server list is written at once). A window counts as active when it comes on screen,
    // so the activation that follows its first showing changes nothing.
    void setActive(bool active);
    bool active() const { return m_active; }

    // ---- What other stores say (wired by the host) ----
    void setNeedsUnlock(bool value);
    void setUpdateRequired(bool value);
    void setRemovedNotice(bool value);

    // ---- Presentation ----
    Sheet sheet() const;
    Alert alert() const;
    const std::optional<SidebarSheet> &sidebarSheet() const { return m_sidebarSheet; }
    void present(const SidebarSheet &sheet);
    // Dismissing the sheet on screen clears what presented it and runs its after-close rule.
    void dismissSheet();
    void dismissAlert();
    // The add-server wizard added a server: its Set Up sheet follows once the wizard closed.
    void serverAdded(const Server &server);
    // The sidebar's actions.
    void addServer(const QString &group);
    void showAccount();
    void showSettings();
    void showUsage();
    bool unlockLater() const { return m_unlockLater; }

Q_SIGNALS:
    void sidebarShownChanged();
    void searchChanged();
    void savedSelectionChanged();
    void presentationChanged();
    // The window came on screen: its start-up tasks begin (hooked by the app's lifecycle).
    void appeared();
    void activated();
    void deactivated();

private:
    void saveSelection();
    void takeRequestedSheet();
    void takeSetUpRequest();
    void showRemovedNotice();
    void setSidebarSheet(std::optional<SidebarSheet> sheet);
    bool unlockShows() const;

    AppModel &m_app;
    bool m_sidebarShown = true;
    bool m_sidebarFloating = false;
    double m_windowWidth = 0;
    double m_detailMinimum = 0;
    QString m_search;
    QString m_savedSelection;
    bool m_shown = false;
    bool m_active = true;

    bool m_showingDevice = false;
    bool m_showingAccount = false;
    bool m_showingUsage = false;
    std::optional<Server> m_addedServer;
    std::optional<SidebarSheet> m_sidebarSheet;
    bool m_unlockLater = false;

    bool m_needsUnlock = false;
    bool m_updateRequired = false;
    bool m_removedNotice = false;
};
