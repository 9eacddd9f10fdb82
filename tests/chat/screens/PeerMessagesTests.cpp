// What a chat's connections add to its transcript and the connection screens: which end of a
// connection is the far one, the other chat's title (live, archived, stored), its server's colours
// and the lighter server line, the headers, tints and wrens of received and sent messages with
// their fallbacks, their texts, files and statuses, and the gained wrens of a connections line.

#include "ActionsFixture.h"

#include "chat/screens/ConnectionLooks.h"
#include "chat/screens/PeerMessages.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/looks/WrenStatus.h"
#include "chat/transcript/PeerTexts.h"
#include "servers/ServerLook.h"

namespace {

using namespace actions_test;

// The fourth field of an end stays empty throughout these tests. Expected and returned ends are
// compared whole, so a result must match in server, session id, stored title and that field.
ChatConnection::End endOf(const QUuid &serverID, const QString &sessionID, const QString &title)
{
    return {serverID, sessionID, title, std::nullopt};
}

// The title is optional because a listed chat may have none. Passing an empty string is a separate
// case, used below to show that it counts as no title.
SessionInfo listed(const QString &id, const std::optional<QString> &title)
{
    SessionInfo info;
    info.id = id;
    info.agent = QStringLiteral("claude");
    info.title = title;
    return info;
}

// The name and server a message carries differ from every server and chat title set up here, so a
// header reveals whether each of its parts came from the message or from a connection.
PeerFrom sender(const QString &linkID)
{
    PeerFrom from;
    from.linkId = linkID;
    from.name = QStringLiteral("Carried name");
    from.server = QStringLiteral("Carried server");
    return from;
}

// Sets up two servers: the one inherited from the base fixture, where the chat under test lives,
// and Lab, which holds the far chats. Tests name the chat through here() or serverless().
class PeerMessagesTest : public ActionsTest {
protected:
    Server lab;
    // Session id of the chat under test. It identifies that chat only together with the server's
    // id, as the far-end cases show.
    const QString mine = QStringLiteral("mine");

    void SetUp() override
    {
        ActionsTest::SetUp();
        lab = add(QStringLiteral("Lab"));
    }
    PeerMessages::Chat here() const { return {server.id, mine}; }
    // The same session id with no server. No end can be recognised as this chat, so the looks that
    // depend on a far end fall back.
    PeerMessages::Chat serverless() const { return {std::nullopt, mine}; }
    // Computes the expected colour from the server's own palette, so the tests check that the
    // right server's colour was used and hold no fixed hex values that a palette change would
    // break.
    QString glyph(const Server &s, bool dark) const { return ConnectionLooks::glyphColor(ServerLook::palette(s), dark).hex(); }
};

// There is a far end only when exactly one end matches the chat in both server and session id. In
// the last row the chat is "c1" on lab: one end has that id but is on box, the other is on lab but
// is "c2", so neither matches and the result is empty.
TEST(ConnectionFarEnd, IsTheOneEndThatIsNotTheChat)
{
    const QUuid box = QUuid::createUuid();
    const QUuid lab = QUuid::createUuid();
    const ChatConnection::End here = endOf(box, QStringLiteral("c1"), QStringLiteral("Here"));
    const ChatConnection::End there = endOf(lab, QStringLiteral("c2"), QStringLiteral("There"));
    const struct {
        ChatConnection connection;
        std::optional<QUuid> serverID;
        std::optional<QString> sessionID;
        std::optional<ChatConnection::End> expected;
    } cases[] = {
        {joined("x", here, there), box, QStringLiteral("c1"), there},
        {joined("x", there, here), box, QStringLiteral("c1"), there},
        {joined("x", here, here), box, QStringLiteral("c1"), std::nullopt},           // both ends are the chat
        {joined("x", there, there), box, QStringLiteral("c1"), std::nullopt},         // neither is
        {joined("x", here, there), std::nullopt, QStringLiteral("c1"), std::nullopt}, // no server: both far
        {joined("x", here, there), box, std::nullopt, std::nullopt},
        {joined("x", here, there), lab, QStringLiteral("c1"), std::nullopt}, // same id on another server
    };
    for (const auto &t : cases)
        EXPECT_EQ(t.connection.farEnd(t.serverID, t.sessionID), t.expected);
}

TEST(PeerWrenScale, FollowsTheSideAndTheDisplay)
{
    const struct {
        double side, scale;
        int expected;
    } cases[] = {
        {0, 2, 3}, {0, 1, 1}, {0, 1.5, 2}, {20, 2, 2}, {18, 2, 2}, {30, 2, 3}, {2, 1, 1}, {28, 1, 1},
    };
    // The failure text prints side and scale because the rows have no names.
    for (const auto &t : cases)
        EXPECT_EQ(WrenGeometry::peerDevicePixels(t.side, t.scale, 24), t.expected) << t.side << " @" << t.scale;
}

// Each end is stored with the title "Kept", so any other result must have come from the server's
// lists of open or archived chats, looked up by session id.
TEST_F(PeerMessagesTest, TitlesAreLiveThenArchivedThenStored)
{
    app->connection(lab.id).setSessions({listed(QStringLiteral("open"), QStringLiteral("Release notes")),
                                         listed(QStringLiteral("untitled"), QStringLiteral(""))});
    app->connection(lab.id).setArchived({listed(QStringLiteral("old"), QStringLiteral("Last year's audit"))});
    EXPECT_EQ(ConnectionLooks::endTitle(*app, endOf(lab.id, QStringLiteral("open"), QStringLiteral("Kept"))), "Release notes");
    EXPECT_EQ(ConnectionLooks::endTitle(*app, endOf(lab.id, QStringLiteral("old"), QStringLiteral("Kept"))), "Last year's audit");
    // This chat is in the open list, but its title there is empty. The stored title wins over an
    // empty one, so the screen doesn't show a blank line.
    EXPECT_EQ(ConnectionLooks::endTitle(*app, endOf(lab.id, QStringLiteral("untitled"), QStringLiteral("Kept"))), "Kept");
    EXPECT_EQ(ConnectionLooks::endTitle(*app, endOf(lab.id, QStringLiteral("unlisted"), QStringLiteral("Kept"))), "Kept");
}

// Covers both outcomes of endLook: a server that is still there gives its name and colours, while
// an id that matches no server gives a fixed phrase and leaves the colour keys out.
TEST_F(PeerMessagesTest, AnEndIsDrawnInItsServersColoursOrPlainWhenTheServerIsGone)
{
    const QVariantMap look = ConnectionLooks::endLook(*app, endOf(lab.id, QStringLiteral("c"), QStringLiteral("Chat")));
    EXPECT_EQ(look.value("server").toString(), QStringLiteral("Lab"));
    EXPECT_EQ(look.value("titleLight").toString(), glyph(lab, false));
    EXPECT_EQ(look.value("titleDark").toString(), glyph(lab, true));
    // The server line is the title's colour made lighter, unless that would lose its contrast.
    const ServerLook::Palette palette = ServerLook::palette(lab);
    const SRGB darkTitle = palette.darkGlyph;
    // Repeats the expected derivation: chroma and hue stay, lightness rises by 0.14 and is capped
    // at 1, so 0.70 becomes 0.84 and 0.95 becomes 1 rather than 1.09. The contrast step comes
    // last, because it may change the colour again.
    const SRGB lighter =
        SRGB::fitted(std::min(1.0, darkTitle.oklch().l + 0.14), darkTitle.oklch().c, darkTitle.oklch().h).keepingContrast(false);
    EXPECT_EQ(look.value("serverDark").toString(), lighter.hex());
    const SRGB serverDark = *SRGB::fromHex(look.value("serverDark").toString());
    // Comparing with the formula alone would also pass if the contrast step had undone the
    // lightening. This checks that, for Lab's palette, the server line really ends up lighter than
    // the title, even after rounding to hex.
    EXPECT_GT(serverDark.oklch().l, darkTitle.oklch().l);

    // A freshly made id belongs to no server here, which stands for a server removed after the
    // connection was stored.
    const QVariantMap removed = ConnectionLooks::endLook(*app,
                                                         endOf(QUuid::createUuid(), QStringLiteral("c"), QStringLiteral("Chat")));
    EXPECT_EQ(removed.value("server").toString(), QStringLiteral("A removed server"));
    EXPECT_FALSE(removed.value("saved").toBool());
    // The key must be absent, not merely empty, so contains() is asked instead of value().
    EXPECT_FALSE(removed.contains("titleLight"));
    EXPECT_FALSE(removed.contains("serverDark"));
}

TEST_F(PeerMessagesTest, AReceivedMessageNamesTheFarChatOrWhatItCarries)
{
    // The open chat's title differs from the "Lab chat" stored in the connection, so the expected
    // header proves that the live title was preferred.
    app->connection(lab.id).setSessions({listed(QStringLiteral("far"), QStringLiteral("Lab chat now"))});
    const QUuid gone = QUuid::createUuid();
    // The chat is the first end of "known" and the second end of "removed", so the far end has to
    // be found on either side. In "self" it is both ends, which leaves none.
    app->chatConnections().setConnections(
        {joined(QStringLiteral("known"), endOf(server.id, mine, QStringLiteral("Mine")),
                endOf(lab.id, QStringLiteral("far"), QStringLiteral("Lab chat"))),
         joined(QStringLiteral("removed"), endOf(gone, QStringLiteral("x"), QStringLiteral("Stored title")),
                endOf(server.id, mine, QStringLiteral("Mine"))),
         joined(QStringLiteral("self"), endOf(server.id, mine, QStringLiteral("Mine")),
                endOf(server.id, mine, QStringLiteral("Mine")))});
    // The far end supplies the chat's name, but the server's name in the header stays the carried
    // one in every row, even where the far server is Lab. The tint needs a far end on a server
    // that still exists; the wren needs that and the wrens setting too. "removed" has a far end,
    // so its stored title is used, but no server to take colours from.
    const struct {
        QString link;
        PeerMessages::Chat chat;
        bool wrens;
        QString header;
        bool wren;
        bool tinted;
    } cases[] = {
        {"known", here(), true, "From Lab chat now on Carried server", true, true},
        {"known", here(), false, "From Lab chat now on Carried server", false, true}, // plain icons: the symbol
        {"removed", here(), true, "From Stored title on Carried server", false, false},
        {"self", here(), true, "From Carried name on Carried server", false, false},    // no single far end
        {"unknown", here(), true, "From Carried name on Carried server", false, false}, // no such connection
        {"known", serverless(), true, "From Carried name on Carried server", false, false},
    };
    for (const auto &t : cases) {
        UserMessageItem message;
        message.from = sender(t.link);
        QVariantMap values = PeerTexts::received(message, t.chat.serverID.has_value());
        // Completes the map made by received() in place, so it has to run second. The fifth
        // argument is true for a received message; the test of sent messages passes false.
        PeerMessages::addFarEnd(values, *app, message.from->linkId, t.chat, true, message.from->server, t.wrens);
        EXPECT_EQ(values.value("header").toString(), t.header) << t.link.toStdString();
        EXPECT_EQ(values.value("symbol").toString(), QStringLiteral("arrow.down.left.circle.fill"));
        EXPECT_EQ(values.value("wren").toBool(), t.wren) << t.link.toStdString();
        const QVariantMap tint = values.value("tint").toMap();
        // A missing tint also converts to an empty map, so this accepts either form of "no tint".
        EXPECT_EQ(!tint.isEmpty(), t.tinted) << t.link.toStdString();
        if (t.tinted) {
            EXPECT_EQ(tint.value("light").toString(), glyph(lab, false));
            EXPECT_EQ(tint.value("dark").toString(), glyph(lab, true));
            EXPECT_EQ(values.value("far").toMap().value("sessionID").toString(), QStringLiteral("far"));
        }
    }
}

// The leaf number is the block's position in the whole content, not in the filtered list: the
// empty second block is dropped, yet the third keeps "u2". Renumbering would give it "u1", which
// belongs to the dropped block.
TEST_F(PeerMessagesTest, AReceivedMessageKeepsItsTextKeysAndListsOnlyItsFiles)
{
    UserMessageItem message;
    message.content = PackedContent{Content::text(QStringLiteral("First")), Content::text(QString()),
                                    Content::text(QStringLiteral("Third"))};
    PeerFrom from = sender(QStringLiteral("x"));
    // One attachment for each case: a picture, which is left out although it has a stored path, a
    // file with a path, and a file with neither size nor path.
    from.attachments = QList<PeerFrom::Attachment>{
        {QStringLiteral("shot.png"), QStringLiteral("image/png"), 10, QStringLiteral("/in/shot.png")},
        {QStringLiteral("notes.md"), QStringLiteral("text/markdown"), 20, QStringLiteral("/home/ann/inbox/notes.md")},
        {QStringLiteral("later.zip"), QStringLiteral("application/zip"), std::nullopt, std::nullopt}};
    // Assignment copies the sender, so its attachments have to be filled in before this line.
    message.from = from;

    const QVariantMap values = PeerTexts::received(message, true);
    const QVariantList texts = values.value("texts").toList();
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].toMap().value("leaf").toString(), QStringLiteral("u0"));
    EXPECT_EQ(texts[1].toMap().value("text").toString(), QStringLiteral("Third"));
    EXPECT_EQ(texts[1].toMap().value("leaf").toString(), QStringLiteral("u2"));
    const QVariantList files = values.value("files").toList();
    ASSERT_EQ(files.size(), 2); // the picture comes with the content
    EXPECT_EQ(files[0].toMap().value("name").toString(), QStringLiteral("notes.md"));
    EXPECT_EQ(files[0].toMap().value("tooltip").toString(), QStringLiteral("/home/ann/inbox/notes.md"));
    // The folder is the stored path without its last part.
    EXPECT_EQ(files[0].toMap().value("folder").toString(), QStringLiteral("/home/ann/inbox"));
    EXPECT_TRUE(files[0].toMap().value("enabled").toBool());
    // With no stored path to show, the tooltip falls back to the file's name.
    EXPECT_EQ(files[1].toMap().value("tooltip").toString(), QStringLiteral("later.zip"));
    EXPECT_FALSE(files[1].toMap().value("enabled").toBool()); // no stored path
    // Without the chat's server no file opens.
    EXPECT_FALSE(PeerTexts::received(message, false).value("files").toList()[0].toMap().value("enabled").toBool());
}

TEST_F(PeerMessagesTest, ASentMessageShowsItsStatusAndTheRefusalsReason)
{
    // No open or archived chats are given to Lab in this test, so the header's "Lab chat" is the
    // title stored in the connection.
    app->chatConnections().setConnections(
        {joined(QStringLiteral("known"), endOf(lab.id, QStringLiteral("far"), QStringLiteral("Lab chat")),
                endOf(server.id, mine, QStringLiteral("Mine")))});
    // A missing status and an unknown one such as "lost" both read as Waiting. A reason becomes
    // the warning for refused and expired messages, but not for denied ones, where it is dropped
    // even when present.
    const struct {
        std::optional<QString> status;
        std::optional<QString> reason;
        QString shown, tone, warning;
    } cases[] = {
        {std::nullopt, std::nullopt, "Waiting", "secondary", ""},
        {QStringLiteral("delivered"), std::nullopt, "Delivered", "green", ""},
        {QStringLiteral("refused"), QStringLiteral("Too large"), "Refused", "orange", "Too large"},
        {QStringLiteral("refused"), std::nullopt, "Refused", "orange", ""},
        {QStringLiteral("denied"), QStringLiteral("never shown"), "Denied", "orange", ""},
        {QStringLiteral("expired"), QStringLiteral("The connection ended."), "Expired", "orange", "The connection ended."},
        {QStringLiteral("lost"), std::nullopt, "Waiting", "secondary", ""},
    };
    for (const auto &t : cases) {
        PeerOutItem item;
        item.message.to = {QStringLiteral("Carried name"), QStringLiteral("Carried server")};
        item.message.linkId = QStringLiteral("known");
        item.message.status = t.status;
        item.reason = t.reason;
        QVariantMap values = PeerTexts::sent(item);
        PeerMessages::addFarEnd(values, *app, item.message.linkId, here(), false, item.message.to.server, true);
        // Expected in every row: the status has no effect on whom the message is addressed to.
        EXPECT_EQ(values.value("header").toString(), QStringLiteral("To Lab chat on Carried server"));
        EXPECT_EQ(values.value("status").toString(), t.shown);
        EXPECT_EQ(values.value("statusTone").toString(), t.tone);
        EXPECT_EQ(values.value("warning").toString(), t.warning);
    }
    // Without a link id: the names the message carries, on the neutral background.
    PeerOutItem loose;
    loose.message.to = {QStringLiteral("Reviewer"), QStringLiteral("Pi")};
    // Shown as one line of names joined with a comma, in the order given.
    loose.message.attachments = QList<LinkMessage::Attachment>{{QStringLiteral("a.txt"), QStringLiteral("text/plain"), 1},
                                                               {QStringLiteral("b.txt"), QStringLiteral("text/plain"), 2}};
    QVariantMap values = PeerTexts::sent(loose);
    PeerMessages::addFarEnd(values, *app, loose.message.linkId, here(), false, loose.message.to.server, true);
    EXPECT_EQ(values.value("header").toString(), QStringLiteral("To Reviewer on Pi"));
    EXPECT_TRUE(values.value("tint").toMap().isEmpty());
    EXPECT_EQ(values.value("attachments").toString(), QStringLiteral("a.txt, b.txt"));
}

// The ends are gathered in the order of the gained ids and then cut to three for display. The two
// steps are checked separately, since the cut would hide a mistake in the fourth end.
TEST_F(PeerMessagesTest, TheConnectionsLineShowsUpToThreeGainedWrensOnce)
{
    const Server pi = add(QStringLiteral("Pi"));
    const ChatConnection::End me = endOf(server.id, mine, QStringLiteral("Mine"));
    const ChatConnection::End a = endOf(lab.id, QStringLiteral("a"), QStringLiteral("A"));
    const ChatConnection::End b = endOf(pi.id, QStringLiteral("b"), QStringLiteral("B"));
    const ChatConnection::End c = endOf(lab.id, QStringLiteral("c"), QStringLiteral("C"));
    const ChatConnection::End d = endOf(pi.id, QStringLiteral("d"), QStringLiteral("D"));
    const ChatConnection::End removed = endOf(QUuid::createUuid(), QStringLiteral("e"), QStringLiteral("E"));
    // The chat is the second end in "2", connection "3" leads to a server that doesn't exist, and
    // "4" leads to the same chat as "1".
    app->chatConnections().setConnections({joined("1", me, a), joined("2", b, me), joined("3", me, removed), joined("4", me, a),
                                           joined("5", me, c), joined("6", me, d)});
    const QStringList gained{"1", "2", "3", "4", "missing", "5", "6"};
    // Traced through: "1" gives a, "2" gives b, "3" is dropped for its server, "4" repeats a,
    // "missing" names no connection, "5" gives c and "6" gives d. Repeats are judged by the end
    // and not by its server: a and c are both on Lab and both stay.
    EXPECT_EQ(PeerMessages::gainedPeerEnds(*app, gained, here(), true), (QList<ChatConnection::End>{a, b, c, d}));
    const QVariantList shown = PeerMessages::shownGainedEnds(*app, gained, here(), true);
    ASSERT_EQ(shown.size(), 3);
    // The third entry is c, so the cut keeps the earliest ends and leaves out d.
    EXPECT_EQ(shown[2].toMap().value("sessionID").toString(), QStringLiteral("c"));
    EXPECT_TRUE(PeerMessages::shownGainedEnds(*app, gained, here(), false).isEmpty()); // plain icons: the link symbol
    EXPECT_TRUE(PeerMessages::shownGainedEnds(*app, gained, {std::nullopt, mine}, true).isEmpty());
}

} // namespace
