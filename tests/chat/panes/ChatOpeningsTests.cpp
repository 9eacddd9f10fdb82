// Chat panes: the pane operations as tables, the rules updatePane keeps, panes keyed by server and
// chat, bulk closes, the file read pane by pane (a bad pane passed over, the file kept aside), the
// one-time moves from the former file form and the former settings key, the width and the moved
// openings.

#include "chat/panes/ChatOpenings.h"

#include "core/Defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the store of chats' side panes against real files in a temporary folder that each store
// test has to itself. A test changes panes through the store, then looks at the JSON on disk or
// opens a second store on the same path, which knows only what the first has written. Panes are
// keyed by server and chat together, so several tests use one chat id on both servers, which would
// show up anything keyed by chat alone. Tests of older forms go the other way: they write a file
// or a settings value first, then open a store, which converts it while loading.
const QUuid serverA = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
const QUuid serverB = QUuid::fromString(QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}"));
const QUuid itemX = QUuid::fromString(QStringLiteral("{a3bb189e-8bf9-3888-9912-ace4e6543002}"));
const QUuid itemY = QUuid::fromString(QStringLiteral("{e0c3f5a1-0b5e-4d0f-9e5a-3b2c1d0e9f8a}"));

ChatOpening term(const QString &id, const QUuid &server = serverA)
{
    return ChatOpening::terminal(server, id);
}

class ChatOpeningsTest : public ::testing::Test {
protected:
    // Declared before defaults, so it is destroyed after it and the folder outlasts the object
    // whose file lies inside.
    QTemporaryDir folder;
    std::unique_ptr<Defaults> defaults;
    QString path() const { return folder.filePath(QStringLiteral("Vantle/chat-openings.json")); }
    void SetUp() override { defaults = std::make_unique<Defaults>(folder.filePath(QStringLiteral("defaults.json"))); }
    // Puts content in place before a store is opened. The folder has to be made first, as no store
    // may have saved there yet, and the file is closed on return, so the next store reads it
    // whole.
    void write(const QByteArray &data) const
    {
        QDir().mkpath(folder.filePath(QStringLiteral("Vantle")));
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A missing file, text that is not JSON and a top-level array all give an empty object.
    QJsonObject onDisk() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    // The file's panes of one server, by chat id.
    QJsonObject chatsOnDisk(const QUuid &server = serverA) const
    {
        // QUuid writes lower case and JSON keys are matched by case, so the id is put in the upper
        // case that the file uses.
        return onDisk().value("servers").toObject().value(server.toString(QUuid::WithoutBraces).toUpper()).toObject();
    }
    QStringList kept() const
    {
        return QDir(folder.filePath(QStringLiteral("Vantle")))
            .entryList({QStringLiteral("chat-openings.json.unreadable-*")}, QDir::Files);
    }
    // Each call loads the file afresh, so calling this beside a live store shows what has reached
    // the disk, not what is in memory.
    std::unique_ptr<ChatOpenings> store() { return std::make_unique<ChatOpenings>(*defaults, path()); }
};

TEST(ChatOpeningTest, IdsNameTheKindAndUpperCaseItemButNotTheServer)
{
    EXPECT_EQ(term(QStringLiteral("t-7")).id(), QStringLiteral("terminal-t-7"));
    EXPECT_EQ(term(QStringLiteral("t-7")).id(), term(QStringLiteral("t-7"), serverB).id());
    // Openings with one id on two servers are still different openings, so an id alone does not
    // identify one across servers.
    EXPECT_NE(term(QStringLiteral("t-7")), term(QStringLiteral("t-7"), serverB));
    EXPECT_EQ(ChatOpening::files(serverA, itemX).id(), QStringLiteral("files-A3BB189E-8BF9-3888-9912-ACE4E6543002"));
    EXPECT_EQ(ChatOpening::browser(serverA, itemX).id(), QStringLiteral("browser-A3BB189E-8BF9-3888-9912-ACE4E6543002"));
}

TEST(ChatPaneTest, AddRemoveAndFront)
{
    const ChatOpening a = term(QStringLiteral("a")), b = term(QStringLiteral("b")), c = term(QStringLiteral("c"));
    struct Case {
        const char *name;
        QList<ChatOpening> tabs;
        std::optional<QString> current;
        std::function<void(ChatPane &)> change;
        QList<ChatOpening> wantTabs;
        std::optional<ChatOpening> wantFront;
        bool wantShown;
    };
    // Adding b to a, b adds no tab but still moves the front from a to b. In the second case b is
    // in front of a, b, c; once it is removed, the last of the remaining a, c comes forward, which
    // is c.
    const QList<Case> cases{
        {"adding a tab already there adds none", {a, b}, a.id(), [&](ChatPane &p) { p.add(b); }, {a, b}, b, true},
        {"removing the front tab brings the last forward", {a, b, c}, b.id(), [&](ChatPane &p) { p.remove(b); }, {a, c}, c, true},
        {"removing another tab keeps the front", {a, b, c}, b.id(), [&](ChatPane &p) { p.remove(a); }, {b, c}, b, true},
        {"removing the last tab hides the pane", {a}, a.id(), [&](ChatPane &p) { p.remove(a); }, {}, std::nullopt, false},
        {"a current naming no tab gives the last", {a, b}, QStringLiteral("terminal-gone"), [](ChatPane &) {}, {a, b}, b, true},
        {"no current gives the last", {a, b}, std::nullopt, [](ChatPane &) {}, {a, b}, b, true},
    };
    for (const auto &test : cases) {
        ChatPane pane;
        pane.tabs = test.tabs;
        pane.current = test.current;
        // Set to true so that a false at the end can only come from the change.
        pane.shown = true;
        test.change(pane);
        EXPECT_EQ(pane.tabs, test.wantTabs) << test.name;
        EXPECT_EQ(pane.front(), test.wantFront) << test.name;
        EXPECT_EQ(pane.shown, test.wantShown) << test.name;
    }
}

TEST_F(ChatOpeningsTest, UpdatePaneKeepsRememberedEntriesInStepAndDropsEmptyPanes)
{
    auto s = store();
    QSignalSpy changed(s.get(), &ChatOpenings::panesChanged);
    const ChatOpening t1 = term(QStringLiteral("t1")), t2 = term(QStringLiteral("t2"), serverB);
    const ChatOpening files = ChatOpening::files(serverA, itemX);
    // One call may change the pane several times and still counts as one change. Terminals are
    // remembered by command and Files views by path, each entry pointing at its tab: make gives
    // t1, /srv gives itemX.
    s->updatePane(serverA, QStringLiteral("c"), [&](ChatPane &p) {
        p.addRemembering(t1, QStringLiteral("make"), std::nullopt);
        p.addRemembering(t2, QStringLiteral("ls"), QStringLiteral("/ignored")); // a path with a terminal is not kept
        p.addRemembering(files, QStringLiteral("ignored"), QStringLiteral("/srv"));
    });
    ChatPane pane = s->pane(serverA, QStringLiteral("c"));
    EXPECT_EQ(pane.commands, (QMap<QString, QString>{{"make", "t1"}, {"ls", "t2"}}));
    EXPECT_EQ(pane.paths, (QMap<QString, QUuid>{{"/srv", itemX}}));
    EXPECT_EQ(s->holder(files), QStringLiteral("c"));

    // Closing one tab drops only its entry, and every change is written at once.
    s->closeInChat(t1, ChatKey{serverA, QStringLiteral("c")});
    pane = s->pane(serverA, QStringLiteral("c"));
    EXPECT_EQ(pane.commands, (QMap<QString, QString>{{"ls", "t2"}}));
    EXPECT_EQ(chatsOnDisk().value("c").toObject().value("commands").toObject(), (QJsonObject{{"ls", "t2"}}));
    // Names no chat: the opening is taken out of the pane that holds it, together with its path
    // entry.
    s->removeOpening(files);
    EXPECT_TRUE(s->pane(serverA, QStringLiteral("c")).paths.isEmpty());
    // The last tab goes here, which also hides the pane. With nothing left to keep, the pane
    // leaves both memory and the file.
    s->closeInChat(t2, ChatKey{serverA, QStringLiteral("c")});
    EXPECT_FALSE(s->panes().contains(ChatKey{serverA, QStringLiteral("c")}));
    EXPECT_FALSE(chatsOnDisk().contains("c"));
    EXPECT_EQ(s->holder(files), std::nullopt);

    // An open pane with nothing in it is kept; an expanded one too.
    s->updatePane(serverA, QStringLiteral("open"), [](ChatPane &p) { p.shown = true; });
    EXPECT_TRUE(chatsOnDisk().contains("open"));
    // Five changes: the first update, three closes and the open pane.
    EXPECT_EQ(changed.count(), 5);
}

TEST_F(ChatOpeningsTest, BulkClosesTouchOnlyWhatTheyName)
{
    auto s = store();
    const ChatOpening aT1 = term(QStringLiteral("t1")), aT2 = term(QStringLiteral("t2")),
                      bT1 = term(QStringLiteral("t1"), serverB);
    const ChatOpening aFiles = ChatOpening::files(serverA, itemX), aPage = ChatOpening::browser(serverA, itemY);
    // Chat "one" of each server: the same id, two panes.
    for (const QUuid &server : {serverA, serverB})
        s->updatePane(server, QStringLiteral("one"), [&](ChatPane &p) {
            // Both panes hold openings of both servers, so the closes below have something to take
            // and something to leave in either.
            for (const auto &o : {aT1, aT2, bT1, aFiles, aPage})
                p.add(o);
        });
    // This pane has no tab to name serverA; its own key has to be enough for dropServer to remove
    // it.
    s->updatePane(serverA, QStringLiteral("open"), [](ChatPane &p) { p.shown = true; });
    EXPECT_EQ(s->holder(aT1), QStringLiteral("one"));
    // The list names the terminals still running on serverA. t1 is not among them and goes, while
    // serverB's terminal with the same id stays.
    s->dropEndedTerminals(serverA, {QStringLiteral("t2")});
    EXPECT_EQ(s->pane(serverB, QStringLiteral("one")).tabs, (QList<ChatOpening>{aT2, bT1, aFiles, aPage}));
    // An empty list means no terminal of the server is left; its Files and browser tabs are not
    // terminals and stay.
    s->dropEndedTerminals(serverA, {});
    EXPECT_EQ(s->pane(serverA, QStringLiteral("one")).tabs, (QList<ChatOpening>{bT1, aFiles, aPage}));
    // The removed server's openings leave every pane, and its chats' panes go, empty or not.
    s->dropServer(serverA);
    EXPECT_EQ(s->pane(serverB, QStringLiteral("one")).tabs, QList<ChatOpening>{bT1});
    EXPECT_EQ(s->panes().keys(), QList<ChatKey>{(ChatKey{serverB, QStringLiteral("one")})});
    EXPECT_TRUE(chatsOnDisk(serverA).isEmpty());
}

TEST_F(ChatOpeningsTest, TwoServersChatsOfOneIdKeepTheirOwnPanesNotesAndServerMoves)
{
    auto s = store();
    const ChatOpening a = term(QStringLiteral("t1")), b = term(QStringLiteral("t1"), serverB);
    s->updatePane(serverA, QStringLiteral("c"), [&](ChatPane &p) { p.add(a); });
    s->updatePane(serverB, QStringLiteral("c"), [&](ChatPane &p) { p.add(b); });
    s->setNote(serverA, QStringLiteral("c"), QStringLiteral("copied"));
    EXPECT_EQ(s->pane(serverA, QStringLiteral("c")).tabs, QList<ChatOpening>{a});
    EXPECT_EQ(s->pane(serverB, QStringLiteral("c")).tabs, QList<ChatOpening>{b});
    EXPECT_EQ(s->note(serverB, QStringLiteral("c")), QString());
    EXPECT_EQ(s->holder(a), QStringLiteral("c"));
    EXPECT_EQ(s->holder(b), QStringLiteral("c"));
    EXPECT_EQ(store()->pane(serverB, QStringLiteral("c")).tabs, QList<ChatOpening>{b});

    // A server replaced by another hands over its chats' panes, tabs and notes.
    const QUuid serverC = QUuid::createUuid();
    s->moveServer(serverA, serverC);
    // The tab itself is rewritten: it names serverC as well as standing in serverC's pane.
    EXPECT_EQ(s->pane(serverC, QStringLiteral("c")).tabs, QList<ChatOpening>{term(QStringLiteral("t1"), serverC)});
    // Asking under an unknown key gives a default pane, so equality with ChatPane() means none is
    // left.
    EXPECT_EQ(s->pane(serverA, QStringLiteral("c")), ChatPane());
    EXPECT_EQ(s->note(serverC, QStringLiteral("c")), QStringLiteral("copied"));
    EXPECT_EQ(store()->pane(serverC, QStringLiteral("c")).tabs, QList<ChatOpening>{term(QStringLiteral("t1"), serverC)});
}

TEST_F(ChatOpeningsTest, TheFileRoundTripsAndABadPaneIsPassedOverAndKeptAside)
{
    const ChatOpening t = term(QStringLiteral("t1"));
    {
        // This store is gone before the file is edited by hand below, so it cannot write over the
        // edits.
        auto s = store();
        s->updatePane(serverA, QStringLiteral("good"),
                      [&](ChatPane &p) { p.addRemembering(t, QStringLiteral("make"), std::nullopt); });
    }
    QJsonObject file = onDisk();
    EXPECT_EQ(file.value("version"), 2);
    QJsonObject chats = chatsOnDisk();
    // A pane as the store wrote it. Each bad one below is a copy with one thing spoilt, so nothing
    // else can be the reason it is refused.
    const QJsonObject good = chats.value("good").toObject();
    EXPECT_EQ(
        good.value("tabs").toArray().at(0).toObject(),
        (QJsonObject{{"terminal", QJsonObject{{"serverID", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"}, {"terminalID", "t1"}}}}));
    EXPECT_EQ(store()->pane(serverA, QStringLiteral("good")).commands.value(QStringLiteral("make")), QStringLiteral("t1"));

    // Bad panes: two case keys, a missing required key, a value of the wrong type; a server key
    // that is no server id.
    QJsonObject twoKeys = good;
    twoKeys["tabs"] = QJsonArray{QJsonObject{{"terminal", QJsonObject{}}, {"files", QJsonObject{}}}};
    QJsonObject noPaths = good;
    noPaths.remove("paths");
    QJsonObject wrongType = good;
    wrongType["shown"] = "yes";
    chats.insert("twoKeys", twoKeys);
    chats.insert("noPaths", noPaths);
    chats.insert("wrongType", wrongType);
    // Qt's JSON objects are values, so the changed chats have to be put back into servers, and
    // servers into file.
    QJsonObject servers = file.value("servers").toObject();
    servers.insert("3F2504E0-4F89-11D3-9A0C-0305E82C3301", chats);
    // The pane inside is a good one; the key alone makes it unusable.
    servers.insert("not a server", QJsonObject{{"x", good}});
    file.insert("servers", servers);
    write(QJsonDocument(file).toJson());
    auto s = store();
    EXPECT_EQ(s->panes().keys(), QList<ChatKey>{(ChatKey{serverA, QStringLiteral("good")})});
    EXPECT_TRUE(kept().isEmpty()); // nothing is moved until a write would replace the file
    // This write drops what the store could not read, so the old file is set aside first. Four bad
    // entries still give one kept file, and the new one holds the good pane alone.
    s->updatePane(serverA, QStringLiteral("good"), [](ChatPane &p) { p.shown = false; });
    EXPECT_EQ(kept().size(), 1);
    EXPECT_EQ(chatsOnDisk().keys(), QStringList{"good"});
}

TEST_F(ChatOpeningsTest, PanesOfTheFormerFileMoveToTheirServersOnce)
{
    // In the former form chats stand at the top level with no server; this one is placed on
    // serverB because its tab names that server.
    const QJsonObject withTab{{"tabs", QJsonArray{ChatOpening::files(serverB, itemX).toJson()}},
                              {"shown", true},
                              {"expanded", false},
                              {"commands", QJsonObject{}},
                              {"paths", QJsonObject{{"/srv", "A3BB189E-8BF9-3888-9912-ACE4E6543002"}}}};
    const QJsonObject openEmpty{
        {"tabs", QJsonArray{}}, {"shown", true}, {"expanded", true}, {"commands", QJsonObject{}}, {"paths", QJsonObject{}}};
    // Here version holds a string, so the file does not pass for the new form. Taken as a chat it
    // is no pane either, which makes it the unreadable entry kept aside below.
    write(QJsonDocument(QJsonObject{{"c", withTab}, {"quiet", openEmpty}, {"version", "not a number"}}).toJson());
    {
        auto s = store();
        EXPECT_EQ(s->pane(serverB, QStringLiteral("c")).paths.value(QStringLiteral("/srv")), itemX);
        EXPECT_EQ(s->holder(ChatOpening::files(serverB, itemX)), QStringLiteral("c"));
        // A pane without tabs names no server: it waits for the server that lists its chat.
        EXPECT_EQ(s->unplaced().keys(), QStringList{QStringLiteral("quiet")});
        EXPECT_EQ(s->pane(serverA, QStringLiteral("quiet")), ChatPane());
        // The file now has the new form; the unreadable entry is kept aside first.
        EXPECT_EQ(onDisk().value("version"), 2);
        EXPECT_TRUE(chatsOnDisk(serverB).contains("c"));
        EXPECT_TRUE(onDisk().value("unplaced").toObject().contains("quiet"));
        EXPECT_EQ(kept().size(), 1);
    }
    // A new store finds the waiting pane in the converted file, so the wait lasts over a restart.
    auto s = store();
    QSignalSpy changed(s.get(), &ChatOpenings::panesChanged);
    s->placeChats(serverA, {QStringLiteral("other")});
    EXPECT_EQ(changed.count(), 0);
    // The chat c already has its pane on serverB, so listing it here moves nothing; quiet is the
    // one change.
    s->placeChats(serverA, {QStringLiteral("quiet"), QStringLiteral("c")});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(s->pane(serverA, QStringLiteral("quiet")).expanded);
    EXPECT_TRUE(s->unplaced().isEmpty());
    // Placed once: another server listing a chat of that id later gets nothing.
    s->placeChats(serverB, {QStringLiteral("quiet")});
    EXPECT_EQ(s->pane(serverB, QStringLiteral("quiet")), ChatPane());
    EXPECT_FALSE(onDisk().contains("unplaced"));
    EXPECT_TRUE(chatsOnDisk(serverA).contains("quiet"));
}

TEST_F(ChatOpeningsTest, AFileThatIsNotJsonGivesNoPanesAndLeavesTheOldKey)
{
    // If the broken file were taken for a missing one, this value could be moved and its key
    // removed.
    defaults->setData(QStringLiteral("chat.openings"), "{}");
    for (const QByteArray &content : {QByteArray("not json"), QByteArray("[1]")}) {
        write(content);
        auto s = store();
        EXPECT_TRUE(s->panes().isEmpty());
        EXPECT_TRUE(defaults->contains(QStringLiteral("chat.openings")));
    }
    write("{}");
    EXPECT_EQ(store()->pane(serverA, QStringLiteral("any")), ChatPane());
}

TEST_F(ChatOpeningsTest, TheFormerSettingsKeyMovesToTheFileOnce)
{
    const QByteArray old =
        R"({"c":{"tabs":[{"browser":{"serverID":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","itemID":"A3BB189E-8BF9-3888-9912-ACE4E6543002"}}],"shown":true,"expanded":false,"commands":{},"paths":{}}})";
    defaults->setData(QStringLiteral("chat.openings"), old);
    // A file that cannot be written keeps the key for the next start.
    {
        // A plain file stands where the path needs a folder, so the store can neither make the
        // folder nor open its file.
        QFile blocker(folder.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        ChatOpenings s(*defaults, folder.filePath(QStringLiteral("blocker/chat-openings.json")));
        // The panes read from the key are used even though they could not be saved.
        EXPECT_EQ(s.pane(serverA, QStringLiteral("c")).tabs, QList<ChatOpening>{ChatOpening::browser(serverA, itemX)});
        EXPECT_TRUE(defaults->contains(QStringLiteral("chat.openings")));
    }
    auto s = store();
    EXPECT_EQ(s->pane(serverA, QStringLiteral("c")).tabs, QList<ChatOpening>{ChatOpening::browser(serverA, itemX)});
    // The key goes once the file is written; until then it is the one saved copy of the panes.
    EXPECT_FALSE(defaults->contains(QStringLiteral("chat.openings")));
    EXPECT_TRUE(chatsOnDisk().contains("c"));
}

TEST_F(ChatOpeningsTest, PaneWidthAndMovedOpenings)
{
    for (const QJsonValue &stored : {QJsonValue(0), QJsonValue(-5), QJsonValue("wide"), QJsonValue()}) {
        if (stored.isUndefined())
            defaults->remove(QStringLiteral("chat.paneWidth"));
        else
            defaults->setValue(QStringLiteral("chat.paneWidth"), stored);
        // A stored width that is not a positive number counts as none saved and gives 480.
        EXPECT_EQ(store()->paneWidth(), 480);
    }
    defaults->setDouble(QStringLiteral("chat.paneWidth"), 512);
    auto s = store();
    EXPECT_EQ(s->paneWidth(), 512);
    QSignalSpy widthChanged(s.get(), &ChatOpenings::paneWidthChanged);
    // 512 is already the width and sends nothing; 600 sends one signal. NaN equals nothing, itself
    // included, so each NaN counts as a change, which makes three.
    s->setPaneWidth(512);
    s->setPaneWidth(600);
    s->setPaneWidth(std::nan(""));
    s->setPaneWidth(std::nan(""));
    EXPECT_EQ(widthChanged.count(), 3);
    s->setPaneWidth(640);
    EXPECT_EQ(defaults->doubleValue(QStringLiteral("chat.paneWidth")), 512); // not during a drag
    s->savePaneWidth();
    EXPECT_EQ(defaults->doubleValue(QStringLiteral("chat.paneWidth")), 640);

    const ChatOpening t = term(QStringLiteral("t1"));
    s->updatePane(serverA, QStringLiteral("c"), [&](ChatPane &p) { p.add(t); });
    s->moveToServer(t);
    EXPECT_TRUE(s->pane(serverA, QStringLiteral("c")).tabs.isEmpty());
    s->updatePane(serverA, QStringLiteral("c"), [&](ChatPane &p) { p.add(t); });
    // Putting the opening back into a pane does not take it off the moved list, and a new store
    // still finds it there.
    EXPECT_TRUE(store()->moved().contains(t.id()));
}

} // namespace
