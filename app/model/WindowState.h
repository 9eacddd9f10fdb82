#pragma once

// The main window's state: which one thing it shows (a chat, terminal, Files view, browser page,
// port forward, server page, app page or the draft of a new chat), the change rules that keep the
// five item selections exclusive, the sidebar's folding (three sets kept in the settings), and the
// sheets, alerts and requests the window presents. Views observe it through the app model.

#include "app/model/AppModel.h"

#include <QPointer>

class Defaults;

class WindowState {
public:
    WindowState(AppModel &app, Defaults &defaults);

    // ---- Item selections; setting one clears the other four ----
    const OptionalSessionSelection &selection() const { return m_selection; }
    void setSelection(OptionalSessionSelection value);
    const OptionalTerminalSelection &terminalSelection() const { return m_terminalSelection; }
    void setTerminalSelection(OptionalTerminalSelection value);
    const OptionalFilesSelection &filesSelection() const { return m_filesSelection; }
    void setFilesSelection(OptionalFilesSelection value);
    const OptionalBrowserSelection &browserSelection() const { return m_browserSelection; }
    void setBrowserSelection(OptionalBrowserSelection value);
    const OptionalForwardSelection &forwardSelection() const { return m_forwardSelection; }
    void setForwardSelection(OptionalForwardSelection value);

    const OptionalUuid &selectedServerID() const { return m_selectedServerID; }
    void setSelectedServerID(OptionalUuid value);
    const std::optional<AppModel::Page> &page() const { return m_page; }
    void setPage(std::optional<AppModel::Page> value);
    SessionModel *draft() const { return m_draft; }
    // A replaced draft that is still this model's (not adopted by a connection) is deleted.
    void setDraft(SessionModel *value);
    bool showingDraft() const { return m_showingDraft; }
    void setShowingDraft(bool value);

    // ---- Sidebar; the three persisted sets are written to the settings on every assignment ----
    const UuidSet &collapsedServers() const { return m_collapsedServers; }
    void setCollapsedServers(UuidSet value);
    const UuidSet &openArchives() const { return m_openArchives; }
    void setOpenArchives(UuidSet value);
    const UuidSet &openForwards() const { return m_openForwards; }
    void setOpenForwards(UuidSet value);
    const TextSet &foldedChatOpenings() const { return m_foldedChatOpenings; }
    void setFoldedChatOpenings(TextSet value);
    const OptionalUuid &revealedForward() const { return m_revealedForward; }
    void setRevealedForward(OptionalUuid value);
    const OptionalText &tagFilter() const { return m_tagFilter; }
    void setTagFilter(OptionalText value);

    // ---- Sheets, alerts and requests ----
    bool showingArchive() const { return m_showingArchive; }
    void setShowingArchive(bool value);
    bool choosingChatServer() const { return m_choosingChatServer; }
    void setChoosingChatServer(bool value);
    AppModel::NewThing choosingServerFor() const { return m_choosingServerFor; }
    void setChoosingServerFor(AppModel::NewThing value);
    bool addingServer() const { return m_addingServer; }
    void setAddingServer(bool value);
    const QString &addingServerGroup() const { return m_addingServerGroup; }
    void setAddingServerGroup(QString value);
    const OptionalForwardEditing &editingForward() const { return m_editingForward; }
    void setEditingForward(OptionalForwardEditing value);
    const OptionalLinkQR &qrLink() const { return m_qrLink; }
    void setQrLink(OptionalLinkQR value);
    const OptionalLinkProblem &linkProblem() const { return m_linkProblem; }
    void setLinkProblem(OptionalLinkProblem value);
    const OptionalFilesGoTo &filesGoTo() const { return m_filesGoTo; }
    void setFilesGoTo(OptionalFilesGoTo value);
    const OptionalText &terminalProblem() const { return m_terminalProblem; }
    void setTerminalProblem(OptionalText value);
    const OptionalText &saveProblem() const { return m_saveProblem; }
    void setSaveProblem(OptionalText value);
    const OptionalServer &setUpRequest() const { return m_setUpRequest; }
    void setSetUpRequest(OptionalServer value);
    bool keyRequestGone() const { return m_keyRequestGone; }
    void setKeyRequestGone(bool value);
    const OptionalSidebarSheet &requestedSheet() const { return m_requestedSheet; }
    void setRequestedSheet(OptionalSidebarSheet value);

    // ---- Operations ----
    void openChat(const SessionSelection &chat);
    void showServer(const QUuid &serverID);
    void showPage(AppModel::Page page);
    void leaveDraft();
    void leaveKeyPages();
    void revealServerGroup(const QUuid &serverID);
    std::optional<Server> currentServer() const;
    bool showingDetail() const;
    void setShowingDetail(bool value);
    // Clears the five item selections, in the order of the show operations.
    void clearItemSelections();

private:
    AppModel &m_app;
    Defaults &m_defaults;

    OptionalSessionSelection m_selection;
    OptionalTerminalSelection m_terminalSelection;
    OptionalFilesSelection m_filesSelection;
    OptionalBrowserSelection m_browserSelection;
    OptionalForwardSelection m_forwardSelection;
    OptionalUuid m_selectedServerID;
    std::optional<AppModel::Page> m_page;
    QPointer<SessionModel> m_draft;
    bool m_showingDraft = false;

    UuidSet m_collapsedServers;
    UuidSet m_openArchives;
    UuidSet m_openForwards;
    TextSet m_foldedChatOpenings;
    OptionalUuid m_revealedForward;
    OptionalText m_tagFilter;

    bool m_showingArchive = false;
    bool m_choosingChatServer = false;
    AppModel::NewThing m_choosingServerFor = AppModel::NewThing::chat;
    bool m_addingServer = false;
    QString m_addingServerGroup;
    OptionalForwardEditing m_editingForward;
    OptionalLinkQR m_qrLink;
    OptionalLinkProblem m_linkProblem;
    OptionalFilesGoTo m_filesGoTo;
    OptionalText m_terminalProblem;
    OptionalText m_saveProblem;
    OptionalServer m_setUpRequest;
    bool m_keyRequestGone = false;
    OptionalSidebarSheet m_requestedSheet;
};
