/*
 * Maps between one sidebar item and the app model's separate selections, holding no state of its
 * own. Reading walks the model's selections in a fixed order and returns the first one set;
 * writing gives up the draft or page first and then sets what the item stands for. The two must
 * agree: a selection that is read early hides a later one, so writing the later one can require
 * clearing the earlier ones.
 */
#include "app/sidebar/SidebarSelection.h"

#include "chat/panes/ChatOpening.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Overloaded.h"

namespace SidebarSelection {

std::optional<SidebarItem> current(const AppModel &app)
{
    // The flag alone is not enough: with no draft object, the checks below decide.
    if (app.showingDraft() && app.draft())
        return SidebarItem::draft();
    if (const auto &t = app.terminalSelection())
        return SidebarItem::terminal(*t);
    if (const auto &f = app.filesSelection())
        return SidebarItem::files(*f);
    if (const auto &b = app.browserSelection())
        return SidebarItem::browser(*b);
    if (const auto &w = app.forwardSelection())
        return SidebarItem::forward(*w);
    if (const auto &s = app.selection())
        return SidebarItem::session(*s);
    if (const auto &p = app.page())
        return SidebarItem::page(*p);
    // Read last because a server can be selected along with an item: choosing a forward sets both,
    // and the forward is the one to report.
    if (const auto &id = app.selectedServerID())
        return SidebarItem::server(*id);
    return std::nullopt;
}

namespace {

// Leaves the draft, the page and the selected server alone; the callers handle those themselves.
void clearItems(AppModel &app)
{
    app.setSelection(std::nullopt);
    app.setTerminalSelection(std::nullopt);
    app.setFilesSelection(std::nullopt);
    app.setForwardSelection(std::nullopt);
    app.setBrowserSelection(std::nullopt);
}

} // namespace

void choose(AppModel &app, const std::optional<SidebarItem> &item)
{
    // Must come before the steps below, which would otherwise leave the draft or close the page.
    if (!item && (app.showingDraft() || app.page()))
        return;
    const bool toDraft = item && item->kind() == SidebarItem::Kind::draft;
    if (!toDraft && app.showingDraft())
        app.leaveDraft();
    if (app.page())
        app.setPage(std::nullopt);
    if (!item) {
        clearItems(app);
        app.setSelectedServerID(std::nullopt);
        return;
    }
    std::visit(Overloaded{
                   [&](const SidebarItem::Server &s) {
                       // A chat left selected would be read before the server, so current() would
                       // go on reporting the chat.
                       clearItems(app);
                       app.setSelectedServerID(s.id);
                   },
                   [&](const SessionSelection &s) { app.openChatFromSidebar(s); },
                   [&](const TerminalSelection &t) {
                       // True ends the choice here: neither the terminal selection nor the
                       // selected server is set by this function.
                       if (app.showOpeningInChat(ChatOpening::terminal(t.serverID, t.terminalID)))
                           return;
                       app.setTerminalSelection(t);
                       app.setSelectedServerID(t.serverID);
                   },
                   [&](const FilesSelection &f) {
                       if (app.showOpeningInChat(ChatOpening::files(f.serverID, f.itemID)))
                           return;
                       app.setFilesSelection(f);
                       app.setSelectedServerID(f.serverID);
                   },
                   [&](const BrowserSelection &b) {
                       if (app.showOpeningInChat(ChatOpening::browser(b.serverID, b.itemID)))
                           return;
                       app.setBrowserSelection(b);
                       app.setSelectedServerID(b.serverID);
                   },
                   [&](const ForwardSelection &w) {
                       app.setForwardSelection(w);
                       app.setSelectedServerID(w.serverID);
                   },
                   [&](AppModel::Page p) {
                       clearItems(app);
                       app.setSelectedServerID(std::nullopt);
                       app.setPage(p);
                   },
                   [&](const SidebarItem::Draft &) {
                       app.setShowingDraft(true);
                       app.setSelection(std::nullopt);
                       SessionModel *draft = app.draft();
                       const SessionConnection *connection = draft ? draft->connection.data() : nullptr;
                       // The draft can be absent or have no connection; then no server is
                       // selected.
                       app.setSelectedServerID(connection ? std::optional<QUuid>(connection->serverID()) : std::nullopt);
                   },
               },
               item->value());
}

} // namespace SidebarSelection
