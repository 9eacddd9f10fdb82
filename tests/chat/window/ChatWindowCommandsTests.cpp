// The chat window's commands and title rules: when each command is offered, the shown title,
// what a rename sends and the toolbar menu's entries.

#include "chat/window/ChatWindowCommands.h"

#include <gtest/gtest.h>

namespace {

// Only the daemon's version is filled in; the other fields keep their defaults.
DaemonHello hello(const char *version)
{
    DaemonHello h;
    h.daemon.version = QString::fromLatin1(version);
    return h;
}

// Unread has three states: true, false and not reported.
SessionInfo listed(const QString &id, std::optional<bool> unread)
{
    SessionInfo info;
    info.id = id;
    info.unread = unread;
    return info;
}

} // namespace

// The result has three states: no value when the command is not offered, false when it is offered
// but disabled, and true when it can be used.
TEST(ChatWindowCommands, ForkIsOfferedByDaemonVersionAndEnabledByStatus)
{
    struct Case {
        bool draft;
        std::optional<DaemonHello> greeting;
        bool aiOff;
        SessionStatus status;
        std::optional<bool> fork;
    };
    // Versions compare number by number, so 0.5.10 counts as newer than 0.5.8 although it sorts
    // before it as text. A draft or a missing hello withholds the command even when the chat is
    // idle.
    for (const Case &c : {Case{false, hello("0.5.7"), false, SessionStatus::idle, std::nullopt},
                          Case{false, hello("0.5.8"), false, SessionStatus::idle, true},
                          Case{false, hello("0.5.10"), false, SessionStatus::idle, true},
                          Case{false, std::nullopt, false, SessionStatus::idle, std::nullopt},
                          Case{true, hello("1.0"), false, SessionStatus::idle, std::nullopt},
                          Case{false, hello("1.0"), false, SessionStatus::working, false},
                          Case{false, hello("1.0"), false, SessionStatus::needsApproval, false},
                          Case{false, hello("1.0"), true, SessionStatus::idle, false}}) {
        EXPECT_EQ(forkChatEnabled(c.draft, c.greeting, c.aiOff, c.status), c.fork)
            << (c.greeting ? c.greeting->daemon.version.toStdString() : "no hello");
    }
}

TEST(ChatWindowCommands, ReadStateFollowsTheListedChat)
{
    const QList<SessionInfo> sessions{listed("a", true), listed("b", false), listed("c", std::nullopt)};
    // Comparing with the optional itself keeps "read" (false) apart from "unknown" (no value),
    // which a plain truth test would merge.
    EXPECT_EQ(readChatUnread(false, sessions, "a"), true);
    EXPECT_EQ(readChatUnread(false, sessions, "b"), false);
    EXPECT_EQ(readChatUnread(false, sessions, "c"), std::nullopt) << "no read state reported";
    EXPECT_EQ(readChatUnread(false, sessions, "x"), std::nullopt) << "not listed";
    // Being a draft wins even though "a" is listed as unread.
    EXPECT_EQ(readChatUnread(true, sessions, "a"), std::nullopt) << "a draft";
    EXPECT_FALSE(offersNewBrowserTab(true));
}

TEST(ChatWindowCommands, TitlesAndRenames)
{
    // Only a missing title gets the default text.
    EXPECT_EQ(chatTitle(std::nullopt), QStringLiteral("New chat"));
    EXPECT_EQ(chatTitle(QString()), QString()) << "an empty title stays empty";
    // Both ends are trimmed before anything is compared. That is why "Old\n" below counts as
    // unchanged and, like a blank name, gives nothing to send.
    EXPECT_EQ(renamedTitle(QStringLiteral("  Build fixes \n"), QStringLiteral("Old")), QStringLiteral("Build fixes"));
    EXPECT_EQ(renamedTitle(QStringLiteral("   "), QStringLiteral("Old")), std::nullopt);
    EXPECT_EQ(renamedTitle(QStringLiteral("Old\n"), QStringLiteral("Old")), std::nullopt);

    using E = ChatMenuEntry;
    // The order of the entries is checked too: the second argument adds chatSettings at the end,
    // and the first takes newBrowserTab out.
    EXPECT_EQ(chatMenuEntries(false, false), (QList<E>{E::rename, E::newBrowserTab}));
    EXPECT_EQ(chatMenuEntries(false, true), (QList<E>{E::rename, E::newBrowserTab, E::chatSettings}));
    EXPECT_EQ(chatMenuEntries(true, true), (QList<E>{E::rename, E::chatSettings}));
}
