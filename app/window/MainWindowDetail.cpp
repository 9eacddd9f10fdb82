/*
 * Turns the app model's separate selections into one detail. chatTarget decides first whether a
 * chat is shown, and of() goes through the other selections only when it finds none, filling just
 * the member that belongs to the kind. The result is a snapshot, to be made again when the
 * selection changes, though windowTitle looks the browser entry up afresh in the model it is
 * given.
 */
#include "app/window/MainWindowDetail.h"

#include "app/model/AppModel.h"
#include "browser/BrowserItemStore.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>

bool ChatTarget::operator==(const ChatTarget &other) const
{
    // The drafts are compared by identity, so two drafts on the same server are different targets.
    return kind == other.kind && draft == other.draft && selection == other.selection;
}

std::optional<ChatTarget> MainWindowDetail::chatTarget(const AppModel &app)
{
    // A draft without a connection has no server to name, so it is passed over and a chosen chat
    // may show instead.
    SessionModel *draft = app.draft();
    if (app.showingDraft() && draft && draft->connection)
        return ChatTarget{ChatTarget::Kind::draft, draft, SessionSelection{draft->connection->serverID(), {}}};
    // Forwards and pages aren't tested here, so a chosen chat wins over them.
    if (!app.terminalSelection() && !app.filesSelection() && !app.browserSelection() && app.selection())
        return ChatTarget{ChatTarget::Kind::session, nullptr, *app.selection()};
    return std::nullopt;
}

MainWindowDetail MainWindowDetail::of(const AppModel &app)
{
    MainWindowDetail detail;
    if (auto chat = chatTarget(app)) {
        detail.kind = Kind::chat;
        detail.chat = std::move(chat);
    } else if (app.terminalSelection()) {
        detail.kind = Kind::terminal;
        detail.terminal = app.terminalSelection();
    } else if (app.filesSelection()) {
        detail.kind = Kind::files;
        detail.files = app.filesSelection();
    } else if (const auto &browser = app.browserSelection()) {
        detail.kind = Kind::browser;
        detail.browser = browser;
        // The entry may be missing or not opened from a chat; then trayChatID stays empty and the
        // page shows without a tray.
        if (const auto page = app.browserItems().item(browser->itemID); page && page->fromChat)
            detail.trayChatID = page->fromChat;
    } else if (app.forwardSelection()) {
        detail.kind = Kind::forward;
        detail.forward = app.forwardSelection();
    } else if (app.page() == AppModel::Page::keys) {
        detail.kind = Kind::keys;
    } else if (app.page() == AppModel::Page::access) {
        detail.kind = Kind::access;
    } else if (const auto server = app.store().server(app.selectedServerID())) {
        detail.kind = Kind::server;
        detail.server = server;
    }
    return detail;
}

QString MainWindowDetail::kindName(Kind kind)
{
    switch (kind) {
    case Kind::chat:
        return QStringLiteral("chat");
    case Kind::terminal:
        return QStringLiteral("terminal");
    case Kind::files:
        return QStringLiteral("files");
    case Kind::browser:
        return QStringLiteral("browser");
    case Kind::forward:
        return QStringLiteral("forward");
    case Kind::keys:
        return QStringLiteral("keys");
    case Kind::access:
        return QStringLiteral("access");
    case Kind::server:
        return QStringLiteral("server");
    case Kind::placeholder:
        break;
    }
    return QStringLiteral("placeholder");
}

QString MainWindowDetail::windowTitle(const std::optional<QString> &title, const QString &serverName)
{
    // Only a missing title gives the app's name. A title without a server name stands alone, with
    // no dash after it.
    if (!title)
        return QCoreApplication::translate("MainWindowDetail", "Vantle");
    if (serverName.isEmpty())
        return *title;
    return *title + QStringLiteral(" \u2014 ") + serverName;
}

QString MainWindowDetail::windowTitle(const AppModel &app) const
{
    if (!browser)
        return windowTitle(std::nullopt, QString());
    // The selection can outlive its entry; the title then falls back to the app's name. If only
    // the server is gone, the entry's title remains.
    const auto item = app.browserItems().item(browser->itemID);
    if (!item)
        return windowTitle(std::nullopt, QString());
    const auto record = app.store().server(item->serverID);
    return windowTitle(item->title(), record ? record->name : QString());
}
