// A browser entry's sidebar row (its symbol, tooltip, chat note and waiting dot) and the entry's menu: what
// it offers for each kind of entry and what its items do.

#include "SidebarWorld.h"

#include "app/sidebar/BrowserMenu.h"
#include "app/sidebar/SidebarEntries.h"
#include "app/sidebar/SidebarRows.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace sidebar_test;

namespace {

// Each test gets a fresh world with one server, "box", and works on it through these helpers:
// web() and document() open an item in the store, row() finds its sidebar row and menu() builds
// the entry's menu. The last two look the item up by its id, so a BrowserItem taken before a
// change still finds the entry after it.
class BrowserRowTest : public ::testing::Test {
protected:
    // Must stay declared before box, whose initializer already calls world.addServer; members are
    // set up in the order they are declared.
    SidebarWorld world;
    Server box = world.addServer(QStringLiteral("box"));
    AppModel &app() { return *world.app; }

    // Without fromChat the item belongs to the server itself; with it, to the chat of that id. The
    // chat need not be listed: one test below opens an item for a chat the server doesn't know.
    BrowserItem web(const QString &address, const std::optional<QString> &fromChat = std::nullopt)
    {
        return app().browserItems().open(BrowserItem::Kind::web(QUrl(address)), box.id, fromChat);
    }
    BrowserItem document(const QString &path, const std::optional<QString> &fromChat = std::nullopt)
    {
        return app().browserItems().open(BrowserItem::Kind::document(path), box.id, fromChat);
    }

    // Builds the whole sidebar anew on each call, so the result shows the model as it is now. The
    // row is returned as a copy because the built list ends with the loop. An item with no row
    // gives nullopt, which the tests assert on before reading the data.
    std::optional<SidebarRow> row(const BrowserItem &item)
    {
        for (const SidebarRow &r : SidebarRows::build(app(), {}))
            if (r.kind == SidebarRow::Kind::browser && r.data.value(QStringLiteral("itemId")) == uuidText(item.id))
                return r;
        return std::nullopt;
    }

    // The menu gets only ids, never the item itself, so one menu object can be asked again after
    // its item has moved or closed.
    std::unique_ptr<BrowserMenu> menu(const BrowserItem &item)
    {
        auto m = std::make_unique<BrowserMenu>();
        m->setApp(world.app.get());
        m->setServerId(uuidText(box.id));
        m->setItemId(uuidText(item.id));
        return m;
    }
};

TEST_F(BrowserRowTest, SymbolTooltipAndChatNote)
{
    struct Case {
        BrowserItem item;
        QString symbol;
        QString help;
    };
    const QList<Case> cases{
        {document(QStringLiteral("/srv/app/README.md")), QStringLiteral("doc.text"), QStringLiteral("/srv/app/README.md")},
        {web(QStringLiteral("http://localhost:5173/app?x=1")), QStringLiteral("globe"), QStringLiteral("localhost:5173 on box")},
        {web(QStringLiteral("https://example.com/a?b=c")), QStringLiteral("globe"), QStringLiteral("https://example.com/a?b=c")},
    };
    for (const Case &c : cases) {
        const auto r = row(c.item);
        ASSERT_TRUE(r) << c.help.toStdString();
        EXPECT_EQ(r->data.value(QStringLiteral("symbol")).toString(), c.symbol);
        EXPECT_EQ(r->data.value(QStringLiteral("helpText")).toString(), c.help);
        // None of the three was opened from a chat, so there is no chat to name.
        EXPECT_EQ(r->data.value(QStringLiteral("caption")).toString(), QString());
    }

    // A row at the server's level names its chat (archived ones too) while the server lists it;
    // nested under its chat it names none.
    ServerConnection &c = world.connection(box);
    // One chat is current and one archived, which decides where the rows below land: an item of
    // "live" nests under its chat, while an item of "old" has no chat row to nest under and stays
    // at the server's level.
    c.setSessions({chat(QStringLiteral("live"), QStringLiteral("Deploy"), SessionStatus::idle, 10)});
    c.setArchived({chat(QStringLiteral("old"), QStringLiteral("Old work"), SessionStatus::idle, 5)});
    const auto loose = row(document(QStringLiteral("/srv/notes.txt"), QStringLiteral("old")));
    ASSERT_TRUE(loose);
    // Depth 1 is the server's level and depth 2 is under a chat. The caption makes up for the lost
    // nesting: it appears at depth 1 and is empty at depth 2, where the row above already names
    // the chat.
    EXPECT_EQ(loose->depth, 1);
    EXPECT_EQ(loose->data.value(QStringLiteral("caption")).toString(), QStringLiteral("Old work"));
    const auto nested = row(document(QStringLiteral("/srv/todo.txt"), QStringLiteral("live")));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->depth, 2);
    EXPECT_EQ(nested->data.value(QStringLiteral("caption")).toString(), QString());
    // "gone" is in neither the current nor the archived list, so there is no title to show and the
    // caption stays empty.
    EXPECT_EQ(
        row(document(QStringLiteral("/srv/old.txt"), QStringLiteral("gone")))->data.value(QStringLiteral("caption")).toString(),
        QString());
}

TEST_F(BrowserRowTest, TheWaitingDotFollowsThePagesAsksInPlace)
{
    const BrowserItem page = web(QStringLiteral("https://example.com/"));
    const BrowserItem other = web(QStringLiteral("https://example.org/"));
    SidebarEntries entries;
    entries.setApp(world.app.get());
    // Tells three cases apart: nullopt when the entry has no row, false for a row without the dot,
    // true for one with it. Comparing with false therefore also proves that the row exists. The
    // row's key is the server's id, "/browser/" and the item's id.
    const auto shown = [&](const BrowserItem &item) -> std::optional<bool> {
        const int at = entries.indexOf(uuidText(box.id) + QStringLiteral("/browser/") + uuidText(item.id));
        if (at < 0)
            return std::nullopt;
        return entries.rows().at(at).data.value(QStringLiteral("waiting")).toBool();
    };
    ASSERT_EQ(shown(page), false);

    // Rows change in place: the list is not rebuilt (no rows come or go).
    int moved = 0;
    // One counter takes all three signals. A changed dot may only change a row's data, so the
    // counter must still be 0 at the end, after two asks have come and gone.
    QObject::connect(&entries, &QAbstractItemModel::rowsInserted, [&] { ++moved; });
    QObject::connect(&entries, &QAbstractItemModel::rowsRemoved, [&] { ++moved; });
    QObject::connect(&entries, &QAbstractItemModel::modelReset, [&] { ++moved; });
    // Two asks of different kinds wait on the same page. The dot stands for either one, so ending
    // the first must not clear it; only when both have ended does it go out.
    BrowserAgent::Approval approval;
    approval.id = QUuid::createUuid();
    approval.itemID = page.id;
    approval.words = QStringLiteral("Press “Pay”");
    BrowserAgent::AccessAsk access;
    access.id = QUuid::createUuid();
    access.itemID = page.id;
    access.words = QStringLiteral("Fix the build wants to read example.com");
    app().browserAgent().putAsk(approval);
    app().browserAgent().putAsk(access);
    settle();
    EXPECT_EQ(shown(page), true);
    // The asks carry page's id, so the other page's row on the same server stays without a dot.
    EXPECT_EQ(shown(other), false);
    app().browserAgent().endAsk(approval.id);
    settle();
    EXPECT_EQ(shown(page), true) << "the access ask still waits";
    app().browserAgent().endAsk(access.id);
    settle();
    EXPECT_EQ(shown(page), false);
    EXPECT_EQ(moved, 0);
}

TEST_F(BrowserRowTest, MenuOffersByKindAndHolder)
{
    world.connection(box).setSessions({chat(QStringLiteral("c1"), QStringLiteral("Deploy"), SessionStatus::idle, 10)});
    struct Case {
        const char *name;
        BrowserItem item;
        QStringList actions;
    };
    // In these lists "-" is a divider. Three things decide the items: only web addresses get
    // openInBrowser, only pages get copyDiagnostics, and moveToServer needs both a chat as holder
    // and something that lives on the server, a document or a localhost page. The divider and
    // close are there for every kind.
    const QList<Case> cases{
        {"outside page", web(QStringLiteral("https://example.com/")), {"openInBrowser", "copyDiagnostics", "-", "close"}},
        // An outside page never moves to the server, even from a chat.
        {"outside page of a chat",
         web(QStringLiteral("https://example.com/"), QStringLiteral("c1")),
         {"openInBrowser", "copyDiagnostics", "-", "close"}},
        {"server page of a chat",
         web(QStringLiteral("http://localhost:3000/"), QStringLiteral("c1")),
         {"openInBrowser", "copyDiagnostics", "moveToServer", "-", "close"}},
        {"document of a chat", document(QStringLiteral("/srv/a.md"), QStringLiteral("c1")), {"moveToServer", "-", "close"}},
        {"document of the server", document(QStringLiteral("/srv/a.md")), {"-", "close"}},
        // Nothing but web addresses leaves for the desktop's browser.
        {"blank tab", web(QStringLiteral("about:blank")), {"copyDiagnostics", "-", "close"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MenuEntry::actions(menu(c.item)->entries()), c.actions) << c.name;

    // Once moved to its server, the document is offered no move.
    const BrowserItem moved = document(QStringLiteral("/srv/b.md"), QStringLiteral("c1"));
    // The item moves in the store while the local copy keeps its old holder. menu(moved) passes on
    // only the id, so it reads the new holder and leaves out moveToServer.
    app().moveOpeningToServer(ChatOpening::browser(box.id, moved.id));
    EXPECT_EQ(MenuEntry::actions(menu(moved)->entries()), (QStringList{"-", "close"}));
}

TEST_F(BrowserRowTest, MenuItemsAct)
{
    QList<QUrl> opened;
    // Opening a page goes through this hook, so the test records the address and no real browser
    // starts.
    app().systemBrowser = [&](const QUrl &url) { opened << url; };
    const BrowserItem page = web(QStringLiteral("https://example.com/x"));
    auto m = menu(page);
    // Only the start of the label is compared; the rest is left open.
    const QString label = m->entries().first().text;
    EXPECT_TRUE(label.startsWith(QStringLiteral("Open in "))) << label.toStdString();
    m->trigger(QStringLiteral("openInBrowser"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/x"))});

    // An item not offered does nothing; closing removes the entry.
    m->trigger(QStringLiteral("moveToServer"));
    // The page was never offered moveToServer, so the trigger before this one must leave it alone.
    // This one takes the item out of the store.
    m->trigger(QStringLiteral("close"));
    settle();
    EXPECT_FALSE(app().browserItems().item(page.id));
    // The same menu, asked after its item is gone, drops the items that need an address and keeps
    // just the divider and close.
    EXPECT_EQ(MenuEntry::actions(m->entries()), (QStringList{"-", "close"}));
}

} // namespace
