// The identity of every action: a fixed prefix and the target's id, nothing else; and the agent
// switch's identity with its options in key order.

#include "chat/screens/SessionAction.h"

#include <gtest/gtest.h>

namespace {

using namespace SessionActions;

// The server id is random on each run, so it can't appear in a fixed expected string; an id that
// took it in would fail the table below.
const QUuid server = QUuid::createUuid();
// Written in lower case with braces, while the expected ids hold it in upper case without them, so
// the Files and forward rows also pin how id() formats a QUuid.
const QUuid item = QUuid::fromString(QStringLiteral("{0b5e8f7a-1c2d-4e3f-8a9b-0c1d2e3f4a5b}"));
const SessionSelection selected{server, QStringLiteral("c-7")};
const TerminalSelection selectedTerminal{server, QStringLiteral("t-3")};

// The id and the name differ only in case, so "codex" in the expected identity shows that the
// agent's id is used and not its name.
AgentInfo codex()
{
    AgentInfo a;
    a.id = QStringLiteral("codex");
    a.name = QStringLiteral("Codex");
    return a;
}

TEST(SessionActionTest, EachCaseIsKnownByItsPrefixAndTarget)
{
    // Each row turns one action struct into a SessionAction. A switch without options still ends
    // in "[]", as in "agent-c-7/codex/[]".
    const struct {
        SessionAction action;
        const char *id;
    } cases[] = {
        {Rename{selected, QStringLiteral("Old")}, "rename-c-7"},
        {Settings{selected}, "settings-c-7"},
        {SwitchAgent{AgentSwitch{selected, codex(), {}, std::nullopt, std::nullopt}}, "agent-c-7/codex/[]"},
        {Move{selected, QStringLiteral("/srv")}, "move-c-7"},
        {Stop{selected}, "stop-c-7"},
        {Close{selected, true}, "close-c-7"},
        {Archive{selected, false}, "archive-c-7"},
        {Fork{selected}, "fork-c-7"},
        {Restore{selected}, "restore-c-7"},
        {Delete{selected, QStringLiteral("New chat"), QStringLiteral("the server")}, "delete-c-7"},
        {DeleteChat{selected, QStringLiteral("Notes")}, "delete-chat-c-7"},
        {RenameTerminal{selectedTerminal, QStringLiteral("zsh")}, "rename-terminal-t-3"},
        {CloseTerminal{selectedTerminal, QStringLiteral("zsh"), true, QStringLiteral("vim")}, "close-terminal-t-3"},
        {RenameFiles{FilesSelection{server, item}, QStringLiteral("Files")}, "rename-files-0B5E8F7A-1C2D-4E3F-8A9B-0C1D2E3F4A5B"},
        {CloseFiles{FilesSelection{server, item}}, "close-files-0B5E8F7A-1C2D-4E3F-8A9B-0C1D2E3F4A5B"},
        {RenameForward{ForwardSelection{server, item}, QStringLiteral("web")},
         "rename-forward-0B5E8F7A-1C2D-4E3F-8A9B-0C1D2E3F4A5B"},
        {DeleteForward{ForwardSelection{server, item}, QStringLiteral("web")},
         "delete-forward-0B5E8F7A-1C2D-4E3F-8A9B-0C1D2E3F4A5B"},
        {Connect{selected}, "connect-c-7"},
        {Connections{selected}, "connections-c-7"},
        {Look{selected}, "look-c-7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.action.id(), QString::fromUtf8(c.id));
}

TEST(SessionActionTest, TitlesFlagsAndServerTakeNoPartInTheIdentity)
{
    // The same chat id under a second random server id.
    const SessionSelection elsewhere{QUuid::createUuid(), selected.sessionID};
    EXPECT_EQ(SessionAction(Close{selected, true}).id(), SessionAction(Close{elsewhere, false}).id());
    // Equality looks further than id(): these two share "close-c-7" and differ only in the flag,
    // so equal ids don't make equal actions.
    EXPECT_NE(SessionAction(Close{selected, true}), SessionAction(Close{selected, false}));
    EXPECT_EQ(SessionAction(Rename{selected, QStringLiteral("a")}).id(),
              SessionAction(Rename{selected, QStringLiteral("b")}).id());
}

TEST(SessionActionTest, ASwitchIsKnownByItsOptionsInKeyOrderButNotByItsModelNameOrWay)
{
    AgentSwitch plain{selected, codex(), {}, std::nullopt, std::nullopt};
    AgentSwitch withOptions = plain;
    // Given with "model" first, while the expected text has "effort" first, so the identity
    // doesn't depend on the order in which options are written.
    withOptions.config = {{QStringLiteral("model"), QStringLiteral("gpt-5")}, {QStringLiteral("effort"), QStringLiteral("high")}};
    // The switch's own id has no "agent-" in front; SessionAction adds that, as the table above
    // shows.
    EXPECT_EQ(withOptions.id(), QStringLiteral(R"(c-7/codex/[("effort", "high"), ("model", "gpt-5")])"));
    EXPECT_NE(SessionAction(SwitchAgent{plain}).id(), SessionAction(SwitchAgent{withOptions}).id());

    AgentSwitch named = withOptions;
    named.modelName = QStringLiteral("GPT-5");
    named.way = AgentSwitchKeys::Way{{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("server")}}, {}, {}, false};
    EXPECT_EQ(named.id(), withOptions.id());
    EXPECT_NE(named, withOptions);
    // A hash built from id() alone would be equal here, since both ids are the same.
    EXPECT_NE(qHash(named), qHash(withOptions));
}

} // namespace
