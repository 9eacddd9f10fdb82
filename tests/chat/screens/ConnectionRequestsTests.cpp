// The banners of agents asking to connect their chats: each request named by its chat (its listed
// title, else a connection end's title, else "New chat"), and Dismiss dropping every request of the
// same server and request id.

#include "ActionsFixture.h"

#include "chat/screens/ConnectionRequests.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "core/Json.h"

namespace {

using namespace actions_test;

TEST_F(ActionsTest, ARequestIsNamedByItsChatAndDismissedWithItsRepeats)
{
    QJsonObject titled = chatJson(QStringLiteral("listed"));
    titled.insert("title", "Release notes");
    QJsonObject untitled = chatJson(QStringLiteral("blank"));
    untitled.insert("title", "");
    live(QJsonArray{titled, untitled});
    const QUuid other = QUuid::createUuid();
    const auto end = [](const QUuid &serverID, const char *chat, const char *title) {
        return ChatConnection::End{serverID, QString::fromLatin1(chat), QString::fromLatin1(title), std::nullopt};
    };
    const auto connection = [](ChatConnection::End a, ChatConnection::End b) {
        ChatConnection c;
        c.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.a = std::move(a);
        c.b = std::move(b);
        return c;
    };
    app->chatConnections().setConnections(
        {connection(end(other, "far", "Far chat"), end(server.id, "blank", "Kept title")),
         connection(end(server.id, "blank", "Later title"), end(server.id, "listed", "Old title"))});

    const struct {
        QUuid server;
        const char *chat;
        const char *name;
    } names[] = {
        {server.id, "listed", "Release notes"}, // the listed title wins over an end's
        {server.id, "blank", "Kept title"},     // an empty listed title: the first end in library order
        {other, "far", "Far chat"},             // a server without a connection: the end's title
        {server.id, "nowhere", "New chat"},
    };
    for (const auto &n : names)
        EXPECT_EQ(ConnectionRequests::chatName(*app, n.server, QString::fromLatin1(n.chat)), QString::fromLatin1(n.name))
            << n.chat;

    ConnectionRequests banners(*app);
    app->relay().setRequests(
        {RelayRequest{server.id, QStringLiteral("listed"), QStringLiteral("r1"), QStringLiteral("Needs the API docs")},
         RelayRequest{server.id, QStringLiteral("nowhere"), QStringLiteral("r2"), QStringLiteral("Second")},
         RelayRequest{server.id, QStringLiteral("listed"), QStringLiteral("r1"), QStringLiteral("Asked again")},
         RelayRequest{other, QStringLiteral("far"), QStringLiteral("r1"), QStringLiteral("Same id, other server")}});
    QVariantList shown = banners.banners();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.at(0).toMap().value("title").toString(), QStringLiteral("Release notes asks to connect"));
    EXPECT_EQ(shown.at(1).toMap().value("title").toString(), QStringLiteral("New chat asks to connect"));
    EXPECT_EQ(shown.at(0).toMap().value("reason").toString(), QStringLiteral("Needs the API docs"));

    banners.dismiss(0);
    shown = banners.banners();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).toMap().value("requestID").toString(), QStringLiteral("r2"));
    EXPECT_EQ(shown.at(1).toMap().value("reason").toString(), QStringLiteral("Same id, other server"));
    banners.dismiss(7); // out of range: nothing
    EXPECT_EQ(app->relay().requests().size(), 2);
    EXPECT_TRUE(daemon->calls.filter(QStringLiteral("links.")).isEmpty()); // nothing told to the daemon
}

} // namespace
