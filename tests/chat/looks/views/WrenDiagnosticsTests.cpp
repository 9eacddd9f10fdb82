// The wren diagnostics report: every line in order for a filled snapshot, and the words for what
// is absent.

#include "chat/looks/views/WrenDiagnostics.h"

#include "chat/looks/CurrentSprite.h"

#include <gtest/gtest.h>

namespace {

const QUuid serverID = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
// The same UUID as serverID, in the upper-case form without braces that the report and the stored
// keys use. Change both together.
const QString upper = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");

} // namespace

TEST(WrenDiagnosticsReport, ListsEveryChatsKeysAndTheKeysOfNoChat)
{
    WrenDiagnostics d;
    // The looks below name a cap, so the current sprite must have that item in its hat group for
    // the stored and drawn lines to match.
    d.sprite = PixelWren::currentSprite();
    d.app = QStringLiteral("Vantle 1.2 (34)");
    d.about = {QStringLiteral("Direct download"), QStringLiteral("org.vantle · Vantle Daemon 0.6.0")};
    d.signedIn = true;
    // syncPausedSince stays unset, which the report words as "since never".
    d.syncPaused = true;
    d.chatIcons = ChatIconStyle::plain;
    d.trace.lastPush = Date::fromUnix(1700000000);
    d.trace.lastError = QStringLiteral("boom");
    // The first two ids differ only in the case of the server part, and both must be listed under
    // chat c1, each spelled as it was received. The third has no server part and belongs to no
    // chat. No pull time is set, yet the items are counted: the two are reported independently.
    d.trace.accountItems = QList<WrenSyncTrace::Item>{
        {upper.toLower() + QStringLiteral(":c1"), QStringLiteral(R"({"hat":"cap"})")},
        {upper + QStringLiteral(":c1"), QStringLiteral(R"({"hat":"crown"})")},
        {QStringLiteral("junk"), QStringLiteral("{}")}};
    // A step holds the time it ran and an optional error: none reads as OK, a text as failed. The
    // report lists steps in its own fixed order and names those that have not run.
    d.trace.steps.insert(QStringLiteral("servers"), {Date::fromUnix(1700000000), std::nullopt});
    d.trace.steps.insert(QStringLiteral("chat looks"), {Date::fromUnix(1700000001), QStringLiteral("offline")});
    // The second chat has no title and is archived, which the report shows as empty quotes and a
    // suffix. The second server has no chats but keeps its heading.
    d.servers = {{QStringLiteral("atlas"),
                  serverID,
                  {{QStringLiteral("atlas"), serverID, QStringLiteral("c1"), QStringLiteral("Fix it"), false},
                   {QStringLiteral("atlas"), serverID, QStringLiteral("c2"), std::nullopt, true}}},
                 {QStringLiteral("empty"), QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}")), {}}};
    // The choice x is unknown to the sprite, so the stored line shows the hat alone.
    d.stored.insert(upper + QStringLiteral(":c1"),
                    {{QStringLiteral("hat"), QStringLiteral("cap")}, {QStringLiteral("x"), QStringLiteral("y")}});
    // A saved look with no choices is still a saved look: it prints as {} and is drawn as
    // local-saved, where a missing one prints none and is derived.
    d.stored.insert(upper + QStringLiteral(":zz"), {});
    // The fields are positional, put first and then delete, so c1 reports a put, c2 a delete and
    // every other key no.
    d.unsent = [](const QString &key) {
        return WrenDiagnostics::Unsent{key.endsWith(QLatin1String(":c1")), key.endsWith(QLatin1String(":c2"))};
    };
    // Computed rather than written out, because the derived look changes with the sprite's groups
    // and derive lists.
    const QString derived = WrenDiagnostics::lookJSON(
        d.sprite.knownChoices(PixelWren::derivedLook(QStringLiteral("c2"), d.sprite)));
    // The junk entry ends without a drawn line, unlike zz, whose key has a chat part after the
    // colon.
    const QStringList expected{
        "Vantle wren diagnostics, 2023-11-14T22:13:20Z",
        "App: Vantle 1.2 (34)",
        "  Direct download",
        "  org.vantle · Vantle Daemon 0.6.0",
        "Sync: paused (needs master password) since never",
        "Account signed in: yes",
        "Chat icons: Bubbles",
        "Last chat_look push: 2023-11-14T22:13:20Z",
        "Last chat_look pull: never",
        "Last chat_look error: boom",
        "Account chat_look items at last pull: 3",
        "Stored looks on this device: 2",
        "This device: none",
        "Sync steps, last run:",
        "  servers: OK at 2023-11-14T22:13:20Z",
        "  passwords: not run yet",
        "  API keys: not run yet",
        "  SSH keys: not run yet",
        "  snippets: not run yet",
        "  forwards: not run yet",
        "  connections: not run yet",
        "  chat looks: failed at 2023-11-14T22:13:21Z: offline",
        "  notices: not run yet",
        "  usage bar: not run yet",
        "",
        "Server atlas " + upper,
        "  Chat c1 \"Fix it\"",
        "    key: " + upper + ":c1",
        "    account item: id=" + upper.toLower() + ":c1 dataJson={\"hat\":\"cap\"}",
        "    account item: id=" + upper + ":c1 dataJson={\"hat\":\"crown\"}",
        "    stored: {\"hat\":\"cap\"}",
        "    unsent: put",
        "    drawn: {\"hat\":\"cap\"} (local-saved)",
        "  Chat c2 \"\" (archived)",
        "    key: " + upper + ":c2",
        "    account item: none",
        "    stored: none",
        "    unsent: delete",
        "    drawn: " + derived + " (derived)",
        "",
        "Server empty 00000000-0000-0000-0000-000000000001",
        "  (no chats loaded)",
        "",
        "Other keys (no chat loaded here)",
        "  Key " + upper + ":zz",
        "    account item: none",
        "    stored: {}",
        "    unsent: no",
        "    drawn: {} (local-saved)",
        "  Key junk",
        "    account item: id=junk dataJson={}",
        "    stored: none",
        "    unsent: no",
    };
    // Splitting after the final line feed leaves one empty string at the end, hence the extra
    // element.
    EXPECT_EQ(d.text(Date::fromUnix(1700000000)).split('\n'), expected + QStringList{""}) << "ends with a line feed";
}

TEST(WrenDiagnosticsReport, SaysWhatIsAbsentAndTheSyncState)
{
    WrenDiagnostics d;
    // Being signed out is reported first; the paused state is looked at once signedIn is set.
    EXPECT_EQ(d.syncLine(), "Sync: signed out");
    d.signedIn = true;
    EXPECT_EQ(d.syncLine(), "Sync: running");
    d.syncPaused = true;
    d.syncPausedSince = Date::fromUnix(0);
    EXPECT_EQ(d.syncLine(), "Sync: paused (needs master password) since 1970-01-01T00:00:00Z");
    const QString text = d.text(Date::fromUnix(0));
    // The line feeds on both sides make this match a whole line. The style was not set, so this is
    // the default.
    EXPECT_TRUE(text.contains("\nChat icons: Wrens\n"));
    EXPECT_TRUE(text.contains("\nAccount chat_look items at last pull: no pull yet\n"));
    EXPECT_FALSE(text.contains("Other keys")) << "no servers and no keys: the report ends with the steps";
    EXPECT_TRUE(text.endsWith("  usage bar: not run yet\n"));
    // keyLines returns its lines without the report's indent, and index 1 is the account line that
    // follows the key. With no account list at all it says so, instead of the "none" used when a
    // list lacks the key.
    EXPECT_EQ(d.keyLines(upper + ":c9", QStringLiteral("c9")).at(1), "account item: (no pull yet)");
}
