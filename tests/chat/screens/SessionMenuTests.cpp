// The chat's context menu per chat state and daemon version, and the terminal and Files menus.

#include "ActionsFixture.h"

#include "chat/screens/SessionMenu.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "connection/wire/TerminalInfo.h"
#include "files/FilesItemStore.h"

namespace {

using namespace actions_test;

// Flattens a menu into one list so that a single comparison covers titles, order and dividers. A
// divider becomes "-" whatever its title holds. Children are not walked, so a submenu has to be
// passed in on its own.
QStringList titles(const QList<SessionMenuEntry> &entries)
{
    QStringList out;
    for (const SessionMenuEntry &e : entries)
        out << (e.kind == SessionMenuEntry::Kind::divider ? QStringLiteral("-") : e.title);
    return out;
}

// Returns the first top-level entry with this title, or null, which the tests also use to prove
// that an entry is absent. The pointer leads into the given list, so the list must be kept in a
// variable for as long as the pointer is used.
const SessionMenuEntry *find(const QList<SessionMenuEntry> &entries, const QString &title)
{
    for (const SessionMenuEntry &e : entries)
        if (e.title == title)
            return &e;
    return nullptr;
}

class SessionMenuTest : public ActionsTest {
protected:
    ServerConnection &c() { return app->connection(server.id); }
    // Replaces chats, agents and hello together, so a case doesn't inherit these from the one
    // before. No version means no hello at all, which is a different state from an old version.
    void list(QList<SessionInfo> chats, QList<AgentInfo> agents, const std::optional<QString> &version)
    {
        c().setSessions(std::move(chats));
        c().setAgents(std::move(agents));
        c().setHello(version ? std::optional<DaemonHello>(hello(*version)) : std::nullopt);
    }
};

TEST_F(SessionMenuTest, TheLiveMenuFollowsTheDaemonVersion)
{
    const QList<AgentInfo> one{agent(QStringLiteral("claude"), QStringLiteral("Claude Code"))};
    // With a single agent there is nothing to switch to, and none of the expected lists here has
    // "Switch Agent".
    const struct {
        std::optional<QString> version;
        QStringList expected;
    } cases[] = {
        {std::nullopt, {"Rename…", "New Window", "Settings…", "Look…", "Copy ID", "-", "Close"}},
        {QStringLiteral("0.5.5"), {"Rename…", "New Window", "Settings…", "Look…", "Copy ID", "-", "Close"}},
        {QStringLiteral("0.5.6"), {"Rename…", "New Window", "Settings…", "Look…", "Copy ID", "-", "Archive", "Delete…"}},
        {QStringLiteral("0.5.8"), {"Rename…", "Fork", "New Window", "Settings…", "Look…", "Copy ID", "-", "Archive", "Delete…"}},
        {QStringLiteral("0.5.13"),
         {"Rename…", "Fork", "New Window", "Settings…", "Look…", "Connect to Another Chat…", "Copy ID", "-", "Archive",
          "Delete…"}},
    };
    for (const auto &t : cases) {
        // What the last row sets stays in place after the loop. The checks that follow count on
        // 0.5.13 for Fork and Connect to Another Chat…, so a row added at the end with an older
        // version would break them.
        list({chat(QStringLiteral("c1"))}, one, t.version);
        EXPECT_EQ(titles(SessionMenu::entries(*app, selection(QStringLiteral("c1")), true, true)), t.expected)
            << t.version.value_or(QStringLiteral("no hello")).toStdString();
    }
    // Without rename no rename, and with plain chat icons no look sheet; an unlisted chat has no menu.
    EXPECT_EQ(titles(SessionMenu::entries(*app, selection(QStringLiteral("c1")), false, false)),
              (QStringList{"Fork", "New Window", "Settings…", "Connect to Another Chat…", "Copy ID", "-", "Archive", "Delete…"}));
    EXPECT_TRUE(SessionMenu::entries(*app, selection(QStringLiteral("gone")), true, true).isEmpty());

    // A chat with connections offers its own list of them.
    app->chatConnections().setConnections(
        {joined(QStringLiteral("k1"), {server.id, QStringLiteral("c1"), QStringLiteral("C1"), std::nullopt},
                {QUuid::createUuid(), QStringLiteral("far"), QStringLiteral("Far"), std::nullopt})});
    // The far end of the connection lies on a server id made up on the spot, so having this chat
    // as one end is enough for the entry to appear.
    const auto connected = SessionMenu::entries(*app, selection(QStringLiteral("c1")), false, false);
    EXPECT_EQ(titles(connected),
              (QStringList{"Fork", "New Window", "Settings…", "Connect to Another Chat…", "Connections…", "Copy ID", "-",
                           "Archive", "Delete…"}));
    EXPECT_EQ(find(connected, QStringLiteral("Connections…"))->action,
              SessionAction(SessionActions::Connections{selection(QStringLiteral("c1"))}));
}

TEST_F(SessionMenuTest, AWorkingChatOffersStopAndHoldsItsAgentAndFolder)
{
    AgentInfo claude = agent(QStringLiteral("claude"), QStringLiteral("Claude Code"));
    // Brings in "Move to Folder…", which the menus of the test above don't have.
    claude.canMoveFolder = true;
    // The third agent, built with false as its last argument, is left out of the submenu, which is
    // expected to hold two titles.
    const QList<AgentInfo> agents{claude, agent(QStringLiteral("codex"), QStringLiteral("Codex")),
                                  agent(QStringLiteral("old"), QStringLiteral("Old"), {}, false)};
    SessionInfo working = chat(QStringLiteral("c1"), SessionStatus::working);
    // An unread chat offers "Mark as Read"; the waiting chat further down has the flag off and
    // offers "Mark as Unread".
    working.unread = true;
    list({working}, agents, QStringLiteral("0.6.0"));
    const auto menu = SessionMenu::entries(*app, selection(QStringLiteral("c1")), true, true);
    EXPECT_EQ(titles(menu),
              (QStringList{"Rename…", "Fork", "New Window", "Settings…", "Mark as Read", "Look…", "Connect to Another Chat…",
                           "Switch Agent", "Move to Folder…", "Copy ID", "-", "Stop", "Archive", "Delete…"}));
    const SessionMenuEntry *agentsMenu = find(menu, QStringLiteral("Switch Agent"));
    ASSERT_NE(agentsMenu, nullptr);
    // While the chat works the submenu is disabled as a whole but still filled, so its children
    // and their actions can be checked.
    EXPECT_FALSE(agentsMenu->enabled);
    ASSERT_EQ(titles(agentsMenu->children), (QStringList{"Claude Code", "Codex"}));
    // The chat's current agent is shown with a checkmark and can't be chosen again.
    EXPECT_FALSE(agentsMenu->children.at(0).enabled);
    EXPECT_EQ(agentsMenu->children.at(0).symbol, QStringLiteral("checkmark"));
    ASSERT_TRUE(agentsMenu->children.at(1).action);
    // A switch picked from this menu carries no options, hence the "[]" at the end of its
    // identity.
    EXPECT_EQ(agentsMenu->children.at(1).action->id(), QStringLiteral("agent-c1/codex/[]"));
    EXPECT_FALSE(find(menu, QStringLiteral("Move to Folder…"))->enabled);
    EXPECT_FALSE(find(menu, QStringLiteral("Fork"))->enabled);
    EXPECT_EQ(find(menu, QStringLiteral("Stop"))->key, QStringLiteral("."));
    // The flag is true for a working chat and false for the waiting one below. The action's id
    // would be the same in both cases, so the whole action is compared.
    EXPECT_EQ(find(menu, QStringLiteral("Archive"))->action,
              SessionAction(SessionActions::Archive{selection(QStringLiteral("c1")), true}));

    // Waiting for an approval: fork is disabled with the waiting tip, and there is no Stop.
    SessionInfo waiting = chat(QStringLiteral("c1"), SessionStatus::needsApproval);
    waiting.unread = false;
    // An agent id missing from the list leaves nothing to tell whether the folder can move, so
    // that entry is dropped instead of disabled.
    waiting.agent = QStringLiteral("unlisted");
    list({waiting}, agents, QStringLiteral("0.6.0"));
    const auto waitingMenu = SessionMenu::entries(*app, selection(QStringLiteral("c1")), true, true);
    const SessionMenuEntry *fork = find(waitingMenu, QStringLiteral("Fork"));
    ASSERT_NE(fork, nullptr);
    EXPECT_FALSE(fork->enabled);
    EXPECT_EQ(fork->help, QStringLiteral("Wait for this turn to finish, or stop it, to fork."));
    EXPECT_EQ(find(waitingMenu, QStringLiteral("Stop")), nullptr);
    EXPECT_NE(find(waitingMenu, QStringLiteral("Mark as Unread")), nullptr);
    EXPECT_EQ(find(waitingMenu, QStringLiteral("Move to Folder…")), nullptr); // the agent is not listed
    EXPECT_EQ(find(waitingMenu, QStringLiteral("Archive"))->action,
              SessionAction(SessionActions::Archive{selection(QStringLiteral("c1")), false}));
}

TEST_F(SessionMenuTest, AnArchivedChatGetsTheArchivedMenuEvenWhileListed)
{
    SessionInfo archived = chat(QStringLiteral("c1"));
    list({archived}, {}, QStringLiteral("0.6.0"));
    // The same chat now stands in both the open list and the archived list, and the archived one
    // decides the menu.
    c().setArchived({archived});
    const auto menu = SessionMenu::entries(*app, selection(QStringLiteral("c1")), true, true);
    EXPECT_EQ(titles(menu), (QStringList{"New Window", "Restore", "Copy ID", "-", "Delete Permanently…"}));
    EXPECT_TRUE(menu.last().destructive);
    // Besides the selection, the action carries the texts "New chat" and "Box", so a wrong title
    // or server name fails here too.
    EXPECT_EQ(menu.last().action,
              SessionAction(
                  SessionActions::Delete{selection(QStringLiteral("c1")), QStringLiteral("New chat"), QStringLiteral("Box")}));
    // The group and the target id say what kind of thing the window entry opens and which one; the
    // Files menu gives "files" for the same entry.
    EXPECT_EQ(menu.at(0).group, QStringLiteral("session"));
    EXPECT_EQ(menu.at(0).targetID, QStringLiteral("c1"));
}

TEST_F(SessionMenuTest, TheTerminalMenuAsksBeforeClosingOnlyWhileAProgramRuns)
{
    // Title and program stay fixed while status and busy vary, so a program name alone can't be
    // what makes closing ask.
    const auto terminalWith = [](QString status, std::optional<bool> busy) {
        TerminalInfo t = terminal(QStringLiteral("t1"));
        t.title = QStringLiteral("zsh");
        t.status = std::move(status);
        t.busy = busy;
        t.program = QStringLiteral("vim");
        return t;
    };
    // Only a running terminal known to be busy asks. An unknown busy state counts as not busy, and
    // a busy flag left on an ended terminal is ignored.
    const struct {
        QString status;
        std::optional<bool> busy;
        bool asks;
    } cases[] = {
        {QStringLiteral("running"), true, true},
        {QStringLiteral("running"), false, false},
        {QStringLiteral("running"), std::nullopt, false},
        {QStringLiteral("ended"), true, false},
    };
    for (const auto &t : cases) {
        c().setTerminals({terminalWith(t.status, t.busy)});
        const auto menu = TerminalMenu::entries(*app, TerminalSelection{server.id, QStringLiteral("t1")});
        ASSERT_EQ(titles(menu), (QStringList{"New Window", "Rename…", "-", "Close"}));
        const auto *close = menu.last().action->as<SessionActions::CloseTerminal>();
        // as() gives null when the action is of another kind, so the test has to stop here before
        // it reads the flag.
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->busy, t.asks) << t.status.toStdString();
    }
    // Once the terminal is gone from the list, its selection yields an empty menu.
    c().setTerminals({});
    EXPECT_TRUE(TerminalMenu::entries(*app, TerminalSelection{server.id, QStringLiteral("t1")}).isEmpty());
}

TEST_F(SessionMenuTest, TheFilesMenuRenamesByTheViewsOwnName)
{
    // This is a copy taken before the update below, so item.name is the name the view got when it
    // was added. Linking the view to a chat must not change the name that the rename starts from.
    FilesItem item = app->fileItems().add(server.id);
    app->fileItems().update(item.id, [](FilesItem &i) { i.fromChat = QStringLiteral("c1"); });
    const auto menu = FilesMenu::entries(*app, FilesSelection{server.id, item.id});
    ASSERT_EQ(titles(menu), (QStringList{"New Window", "Rename…", "-", "Close"}));
    EXPECT_EQ(menu.at(1).action->as<SessionActions::RenameFiles>()->name, item.name);
    EXPECT_EQ(menu.at(0).group, QStringLiteral("files"));
    // Removing the item leaves the selection pointing at nothing, which again gives an empty menu.
    app->fileItems().remove(item.id);
    EXPECT_TRUE(FilesMenu::entries(*app, FilesSelection{server.id, item.id}).isEmpty());
}

} // namespace
