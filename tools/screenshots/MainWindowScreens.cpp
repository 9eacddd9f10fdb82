// The main window's screens and the chat windows': its pages, sheets, menus, notices and chats.

#include "MainWindowScreens.h"

#include "AppScreenKit.h"
#include "Shooter.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/model/NotificationMute.h"
#include "app/model/SidebarSheet.h"
#include "app/window/views/RootViewModel.h"
#include "app/window/views/WindowManager.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/panes/ChatOpenings.h"
#include "chat/reply/LinkPrompt.h"
#include "chat/reply/views/ReplyLinks.h"
#include "chat/session/SessionModel.h"
#include "connection/ServerConnection.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/TerminalInfo.h"
#include "core/Clock.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/DeviceOwnerCheck.h"
#include "testing/SampleChat.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <functional>

namespace MainWindowScreens {

// Describes each screen as a row of data and leaves the work to the kit. The rows are mostly
// lambdas that capture this function's locals by reference, so they are valid only until it
// returns and must not be stored beyond kit.run(). The kit has to supply at least three servers,
// as the rows use indexes 0 to 2.
void run(AppScreenKit &kit, Shooter &shooter)
{
    AppModel *const model = &kit.model;
    const QList<Server> &servers = kit.servers;
    WindowManager &windows = kit.windows;
    // The sample chat open with a terminal in its pane; then closed, with its pane.
    const std::function<void()> withChatPane = [&] {
        kit.loadSampleChat();
        TerminalInfo shell;
        shell.id = QStringLiteral("t-small");
        shell.title = QStringLiteral("zsh");
        shell.status = QStringLiteral("running");
        // Five minutes before the current clock's time (-5 * 60 = -300 seconds), so the terminal's
        // age stays the same however late the pictures are taken.
        shell.updatedAt = Clock::current().now().addingSeconds(-5 * 60);
        // The connection learns of the terminal before the pane gets a tab for it, since the tab
        // refers to it just by server and id.
        model->connection(servers[0].id).setTerminals({shell});
        model->chatOpenings().updatePane(servers[0].id, SampleChat::chatID,
                                         [&](ChatPane &pane) { pane.add(ChatOpening::terminal(servers[0].id, shell.id)); });
        model->openChat({servers[0].id, SampleChat::chatID});
    };
    const std::function<void()> withoutChatPane = [&] {
        // Undoes withChatPane from the pane outwards: the tab goes before the terminal it refers
        // to, then the chat is deselected. The sample chat is used by many rows, so a tab left
        // here would turn up in their pictures as well.
        model->chatOpenings().updatePane(servers[0].id, SampleChat::chatID, [&](ChatPane &pane) {
            pane.tabs.clear();
            pane.shown = false;
        });
        model->connection(servers[0].id).setTerminals({});
        model->setSelection(std::nullopt);
        model->setSelectedServerID(std::nullopt);
    };
    // Each row holds a name, a set-up step, a step that opens and returns the window, and a
    // clean-up step, in that order. The rows share one model and mostly the same main window, so
    // whatever a clean-up leaves behind can show in later pictures. When adding a row, undo each
    // thing its set-up or opening step changed.
    const QList<AppScreen> screens{
        {"main-window", kit.nothing, [&] { return windows.openMain(); }, kit.nothing},
        {"ssh-keys", kit.sampleKeys, [&] { return windows.openMain(); }, [&] { model->showPage(AppModel::Page::servers); }},
        {"ssh-key-details", kit.sampleKeys,
         [&] { return kit.openMainThen([&](QQuickWindow *window) { kit.clickNamed(window, "keyCard:Work key"); }); },
         [&] { model->showPage(AppModel::Page::servers); }},
        {"ssh-key-create", kit.sampleKeys,
         [&] { return kit.openMainThen([&](QQuickWindow *window) { kit.clickNamed(window, "createKey"); }); },
         [&] { model->showPage(AppModel::Page::servers); }},
        {"ssh-key-import", kit.sampleKeys,
         [&] { return kit.openMainThen([&](QQuickWindow *window) { kit.clickNamed(window, "importKey"); }); },
         [&] { model->showPage(AppModel::Page::servers); }},
        {"ssh-key-export", kit.sampleKeys,
         [&] {
             return kit.openMainThen([&](QQuickWindow *window) {
                 // The export button belongs to the key's details, so the key's card is clicked
                 // first and given 300 ms to open them. The install row below goes the same way.
                 kit.clickNamed(window, "keyCard:Work key");
                 settle(300);
                 kit.clickNamed(window, "exportKey");
             });
         },
         [&] {
             // Exporting can leave an owner check waiting for an answer, so it is cancelled before
             // the page changes.
             model->ownerCheck().cancel();
             model->showPage(AppModel::Page::servers);
         }},
        {"ssh-key-install", kit.sampleKeys,
         [&] {
             return kit.openMainThen([&](QQuickWindow *window) {
                 kit.clickNamed(window, "keyCard:Work key");
                 settle(300);
                 kit.clickNamed(window, "installOnServers");
             });
         },
         [&] { model->showPage(AppModel::Page::servers); }},
        {"access-grid",
         [&] {
             // The sample keys are loaded before the page is shown, so the grid has keys to draw
             // from the start.
             kit.sampleKeys();
             model->showPage(AppModel::Page::access);
         },
         [&] { return windows.openMain(); }, [&] { model->showPage(AppModel::Page::servers); }},
        {"main-window-login-needed",
         [&] {
             // The third server is also the one the log-in sheet further down is shown for.
             model->openChat({servers[2].id, QStringLiteral("c9")});
         },
         [&] { return windows.openMain(); },
         [&] {
             // The selection and the selected server are separate settings and both need clearing:
             // a selected server alone brings up its own page, as the "server-page" row does.
             model->setSelection(std::nullopt);
             model->setSelectedServerID(std::nullopt);
         }},
        {"new-chat-sheet", [&] { model->setChoosingChatServer(true); }, [&] { return windows.openMain(); },
         [&] { model->setChoosingChatServer(false); }},
        {"main-window-chat",
         [&] {
             // The chat's content is loaded before the chat is opened, so the window doesn't start
             // on an empty one.
             kit.loadSampleChat();
             model->openChat({servers[0].id, SampleChat::chatID});
         },
         [&] { return windows.openMain(); },
         [&] {
             model->setSelection(std::nullopt);
             model->setSelectedServerID(std::nullopt);
         }},
        {"draft-connect-card",
         [&] {
             // A new chat whose agent still needs a sign-in or a key: the card stands where the
             // empty chat's prompt would.
             ServerConnection &c = model->connection(servers[0].id);
             // This row changes the shared first server, so its clean-up has to put back both the
             // state and the agents.
             c.setState(ServerConnection::State::connected());
             AgentInfo claude;
             claude.id = QStringLiteral("claude");
             claude.name = QStringLiteral("Claude");
             claude.installed = true;
             claude.keys = QStringList{QStringLiteral("ANTHROPIC_API_KEY")};
             // The missing credential, the key name, the reason and the plan together describe an
             // agent that is installed but can't be used yet.
             claude.credential = QStringLiteral("missing");
             claude.reason = QStringLiteral("Claude needs a sign-in or an API key.");
             claude.plan = AgentPlan{
                 QStringLiteral("claude"),  QStringLiteral("Claude plan"), false, {QStringLiteral("ANTHROPIC_API_KEY")}, {},
                 QStringLiteral("terminal")};
             // The agents are set before the draft is made, so the new chat already finds its
             // agent on the connection.
             c.setAgents({claude});
             model->newChat(servers[0]);
             // draft() can be null, hence the check. The info is edited as a local value and has
             // no effect until setInfo() hands it back.
             if (SessionModel *draft = model->draft()) {
                 SessionInfo info = draft->info();
                 info.agent = QStringLiteral("claude");
                 draft->setInfo(info);
             }
         },
         [&] { return windows.openMain(); },
         [&] {
             // The draft is hidden first, then the first server goes back to no agents and an idle
             // link, because many later rows use that server.
             model->setShowingDraft(false);
             model->connection(servers[0].id).setAgents({});
             model->connection(servers[0].id).setState(ServerConnection::State::idle());
         }},
        {"main-window-chat-800x600",
         [&] {
             // A small screen with the chat's pane open: the title and the composer's prompt stay.
             withChatPane();
         },
         [&] {
             // openMain() can return null, so the size is changed only on a real window; the null
             // is passed on for the caller to deal with.
             QQuickWindow *window = windows.openMain();
             if (window)
                 window->resize(800, 600);
             return window;
         },
         withoutChatPane},
        {"main-window-sidebar-over-800x600",
         [&] {
             // The sidebar asked for over a chat and its pane that leave it no room beside them.
             withChatPane();
         },
         [&] {
             QQuickWindow *window = windows.openMain();
             if (window) {
                 window->resize(800, 600);
                 // The new size needs a moment to reach the layout, because the toggle acts on the
                 // sidebar's present state. Toggled too early, it would act on the layout of the
                 // former size.
                 settle(200);
                 if (auto *root = window->findChild<RootViewModel *>())
                     root->toggleSidebar();
             }
             return window;
         },
         [&] {
             // Asks for the main window again to reach its view model, as the opening step's
             // pointer isn't kept. The floating sidebar is closed before the pane goes, while the
             // layout it floats over still stands.
             if (auto *main = windows.openMain())
                 if (auto *root = main->findChild<RootViewModel *>())
                     root->closeFloatingSidebar();
             withoutChatPane();
         }},
        {"main-window-draft-800x600", [&] { model->newChat(servers[0]); },
         [&] {
             QQuickWindow *window = windows.openMain();
             if (window)
                 window->resize(800, 600);
             return window;
         },
         [&] {
             // The draft is left first and then dropped, so the next row that calls newChat()
             // doesn't inherit this one.
             model->leaveDraft();
             model->setDraft(nullptr);
         }},
        {"chat-window", kit.loadSampleChat,
         [&] { return windows.openChat(servers[0].id.toString(QUuid::WithoutBraces), SampleChat::chatID); }, kit.nothing},
        {"chat-peer-messages",
         [&] {
             // The sample chat's messages to and from the docs chat, known by their connection.
             kit.loadSampleChat();
             // The two ends sit on different servers: the sample chat on the first and the docs
             // chat on the second. The id of the first end must be the loaded chat's, or its
             // messages would not be matched to this connection.
             ChatConnection docs;
             docs.id = QStringLiteral("l1");
             docs.a = {servers[0].id, SampleChat::chatID, QStringLiteral("Login fix"), std::nullopt};
             docs.b = {servers[1].id, QStringLiteral("c3"), QStringLiteral("Docs chat"), std::nullopt};
             // Both directions are allowed, as the sample has messages going each way.
             docs.aSends = true;
             docs.bSends = true;
             // Replaces the whole list, so the clean-up only needs to set an empty one.
             model->chatConnections().setConnections({docs});
         },
         [&] { return windows.openChat(servers[0].id.toString(QUuid::WithoutBraces), SampleChat::chatID); },
         [&] { model->chatConnections().setConnections({}); }},
        {"update-required", [&] { kit.answer(R"({"update":"required","url":"https://vantle.example/download"})"); },
         [&] { return windows.openMain(); }, [&] { kit.answer(R"({"update":"none"})"); }},
        {"update-banner",
         [&] { kit.answer(R"({"update":"suggested","version":"3.0","url":"https://vantle.example/download"})"); },
         [&] { return windows.openMain(); }, [&] { kit.answer(R"({"update":"none"})"); }},
        {"mute-bell", [&] { model->mute().choose(int(NotificationMute::Choice::hour)); },
         [&] { return kit.openMainThen([&](QQuickWindow *window) { kit.clickNamed(window, "muteBell"); }); },
         [&] { model->mute().unmute(); }},
        {"tag-filter", [&] { model->setTagFilter(QStringLiteral("web")); }, [&] { return windows.openMain(); },
         [&] { model->setTagFilter(std::nullopt); }},
        {"link-prompt",
         [&] {
             kit.loadSampleChat();
             model->openChat({servers[0].id, SampleChat::chatID});
         },
         [&] {
             return kit.openMainThen([&](QQuickWindow *) {
                 // Asked for only once the main window is open. The instance is kept on the kit
                 // because the clean-up, a separate lambda, needs it too; it is null if the type
                 // isn't registered, which both lambdas check.
                 kit.links = kit.engine.singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks"));
                 if (kit.links) {
                     // Replaced before open() is called, so that taking the pictures never
                     // launches another program. Returning true reports the link as opened.
                     kit.links->setSystemOpener([](const QUrl &) { return true; });
                     kit.links->open(QStringLiteral("vscode://file/srv/app/src/login.ts:42"));
                 }
             });
         },
         [&] {
             // Answers no, which settles the waiting question without opening the link; left
             // unanswered, the prompt could stand over later screens.
             if (kit.links)
                 kit.links->prompt()->answer(false);
             model->setSelection(std::nullopt);
             model->setSelectedServerID(std::nullopt);
         }},
        {"server-page", [&] { model->setSelectedServerID(servers[0].id); }, [&] { return windows.openMain(); },
         [&] { model->setSelectedServerID(std::nullopt); }},
        {"edit-connection-sheet",
         [&] { model->setRequestedSheet(SidebarSheet::of(SidebarSheet::Kind::editConnection, servers[0])); },
         [&] { return windows.openMain(); }, [&] { model->setRequestedSheet(std::nullopt); }},
        {"remove-server-dialog", [] {},
         [&] {
             return kit.openMainThen([&](QQuickWindow *window) {
                 // askRemoval is a function of the QML view, called by name. Its argument is
                 // wrapped in a QVariant because that is the type untyped QML parameters have; a
                 // plain QString argument would not match the signature.
                 if (QObject *sidebar = window->findChild<QObject *>(QStringLiteral("sidebarView")))
                     QMetaObject::invokeMethod(sidebar, "askRemoval",
                                               Q_ARG(QVariant, QVariant(servers[1].id.toString(QUuid::WithoutBraces))));
             });
         },
         [&] {
             // Leaves by the dialog's own cancel button, so the second server is still there for
             // the rename and icon sheets below.
             if (QQuickWindow *window = windows.openMain())
                 if (QObject *cancel = window->findChild<QObject *>(QStringLiteral("cancelRemoval")))
                     QMetaObject::invokeMethod(cancel, "clicked");
         }},
        {"rename-server-sheet", [&] { model->setRequestedSheet(SidebarSheet::of(SidebarSheet::Kind::renameServer, servers[1])); },
         [&] { return windows.openMain(); }, [&] { model->setRequestedSheet(std::nullopt); }},
        {"server-login-sheet", [&] { model->setRequestedSheet(SidebarSheet::logIn(servers[2])); },
         [&] { return windows.openMain(); }, [&] { model->setRequestedSheet(std::nullopt); }},
        {"main-window-draft", [&] { model->newChat(servers[0]); }, [&] { return windows.openMain(); },
         [&] {
             // Same order as the small-window draft above: leave the draft, then drop it.
             model->leaveDraft();
             model->setDraft(nullptr);
         }},
        {"forward-editor-sheet", [&] { model->newForward(servers[0]); }, [&] { return windows.openMain(); },
         [&] { model->setEditingForward(std::nullopt); }},
        {"chat-repeat-banner",
         [&] {
             // The chat is loaded before the schedules are added, and the clean-up takes the
             // schedules away again so that other pictures of this chat have no banner.
             kit.loadSampleChat();
             kit.withSchedules();
         },
         [&] { return windows.openChat(servers[0].id.toString(QUuid::WithoutBraces), SampleChat::chatID); },
         kit.withoutSchedules},
        {"chat-repeat-editor",
         [&] {
             kit.loadSampleChat();
             kit.withSchedules();
         },
         [&] {
             QQuickWindow *window = windows.openChat(servers[0].id.toString(QUuid::WithoutBraces), SampleChat::chatID);
             if (window) {
                 // The banner must be on screen before it can be clicked, so 300 ms pass first;
                 // the 500 ms after the click give the editor time to open.
                 settle(300);
                 kit.clickNamed(window, "repeatBanner");
                 settle(500);
             }
             return window;
         },
         kit.withoutSchedules},
        {"servers-overview", [&] { model->showPage(AppModel::Page::servers); }, [&] { return windows.openMain(); },
         [&] { model->setPage(std::nullopt); }},
        {"server-color-sheet", [&] { model->setRequestedSheet(SidebarSheet::of(SidebarSheet::Kind::color, servers[0])); },
         [&] { return windows.openMain(); }, [&] { model->setRequestedSheet(std::nullopt); }},
        {"server-icon-sheet", [&] { model->setRequestedSheet(SidebarSheet::of(SidebarSheet::Kind::icon, servers[1])); },
         [&] { return windows.openMain(); }, [&] { model->setRequestedSheet(std::nullopt); }},
        {"unlock-account", [&] { model->sync().setNeedsUnlock(true); }, [&] { return windows.openMain(); },
         [&] { model->sync().setNeedsUnlock(false); }},
        {"account-corner-menu", kit.nothing,
         [&] {
             QQuickWindow *window = windows.openMain();
             if (window) {
                 // The corner is searched for from the content item after a short wait, as it may
                 // not exist the moment the window opens. If it isn't found, the window is still
                 // returned and drawn without the menu.
                 settle(200);
                 if (QObject *corner = kit.namedItem(window->contentItem(), QStringLiteral("accountCorner")))
                     QMetaObject::invokeMethod(corner, "openMenu");
                 // Longer than the other waits here, so the menu has finished opening before the
                 // picture.
                 settle(600);
             }
             return window;
         },
         [&] {
             // The menu belongs to the main window and would stay open into the next row. Each
             // lookup is checked, so this does nothing if the menu never opened.
             if (auto *main = windows.openMain())
                 if (QObject *menu = main->findChild<QObject *>(QStringLiteral("accountMenu")))
                     QMetaObject::invokeMethod(menu, "close");
             settle(100);
         }},
        {"device-settings-sheet", kit.nothing,
         [&] {
             QQuickWindow *window = windows.openMain();
             if (window) {
                 settle(200);
                 // The sheet is opened through the window's view model and not by a click, so no
                 // button has to be found by name.
                 if (auto *root = window->findChild<RootViewModel *>())
                     root->showSettings();
                 settle(400);
             }
             return window;
         },
         [&] {
             if (auto *main = windows.openMain())
                 if (auto *root = main->findChild<RootViewModel *>())
                     root->dismissSheet();
             // Gives the sheet time to leave before the next row uses the same window.
             settle(100);
         }},
        {"account-removed",
         [&] {
             model->sync().setRemovedNotice(QStringLiteral("This computer was removed from your account on Ann's ThinkPad. "
                                                           "Its servers and keys stay here; kit.nothing syncs any more."));
         },
         [&] { return windows.openMain(); }, [&] { model->sync().dismissRemovedNotice(); }},
        {"connection-request",
         [&] {
             // Sets the complete list with a single request from a chat on the first server; the
             // clean-up replaces it with an empty list.
             model->relay().setRequests(
                 {RelayRequest{servers[0].id, QStringLiteral("c2"), QStringLiteral("r1"),
                               QStringLiteral("I need the schema of the billing database to finish the backup plan.")}});
         },
         [&] { return windows.openMain(); }, [&] { model->relay().setRequests({}); }},
    };
    // The lambdas' captured references are still alive here, as the call is made before this
    // function's locals go.
    kit.run(shooter, screens);
}

} // namespace MainWindowScreens
