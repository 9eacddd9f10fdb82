// The snippet views offscreen: the bar's chips as they fit, the picker's lists and picking, the
// fill-in sheet, the editor's rules, the library page with its reorder, and a terminal screen
// that types a chip's snippet into its shell and makes a snippet of the selection.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "connection/ConnectionTerminals.h"
#include "servers/views/EngineApp.h"
#include "terminal/TerminalModel.h"
#include "terminal/snippets/SnippetLibrary.h"
#include "terminal/snippets/views/SnippetBarModel.h"
#include "terminal/snippets/views/SnippetEditorModel.h"
#include "terminal/snippets/views/SnippetFillModel.h"
#include "terminal/snippets/views/SnippetLibraryModel.h"
#include "terminal/snippets/views/SnippetPickerModel.h"
#include "terminal/snippets/views/TerminalSnippetsModel.h"
#include "terminal/views/TerminalView.h"
#include "testing/ConnectionFakes.h"
#include "testing/FakeSsh.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

namespace snippet_view_tests {

// Runs the snippet models on their own and the QML views offscreen against one app that has two
// saved servers, box with the tag web and other with none. Tests put snippets into the app's
// library, then check what a model or a loaded view makes of them, while reported collects the
// changes the library announces. A model needs its app before use, and a view needs the engine to
// know the app before it loads. Where a view reacts later, a test waits or drains the event loop
// before it checks.
class SnippetViewTest : public ViewTest {
protected:
    ViewTestApp fixture;
    // The third argument is the server's tags. Members are initialised in the order they are
    // declared, so fixture has to stay above the servers and the library reference that are taken
    // from it.
    Server box = fixture.add(QStringLiteral("box"), {}, {QStringLiteral("web")});
    Server other = fixture.add(QStringLiteral("other"));
    SnippetLibrary &library = fixture.app->snippets();
    // Holds one entry for each call of onChange, so its size tells how many writes a step made.
    // Tests that count a single step clear it first.
    QList<SnippetChange> reported;

    void SetUp() override
    {
        ViewTest::SetUp();
        // Needs the engine that the base set-up prepares, and has to come before a test loads a
        // view that looks for the app.
        EngineApp::set(engine(), fixture.app.get());
        // The callback captures this and fills a member of the fixture, so it must not be called
        // after the fixture is destroyed.
        library.onChange = [this](const SnippetChange &change) { reported << change; };
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the app, its library and reported
        // still exist if erasing announces changes.
        library.eraseAll();
        ViewTest::TearDown();
    }
    // Puts a snippet into the library and returns the test's own copy. Changing that copy does
    // nothing to the library until it is put again; the id stays the same, so the second put
    // replaces the entry instead of adding one.
    Snippet add(const QString &name, const QString &command, qint64 sort = 0, QList<QUuid> servers = {}, QStringList tags = {})
    {
        Snippet s = Snippet::blank();
        s.name = name;
        s.command = command;
        s.sort = sort;
        s.servers = servers;
        s.tags = tags;
        library.put(s);
        return s;
    }
    // Works for any model with a default constructor and setApp. The app is set before the caller
    // gets the model, so tests can't forget that step.
    template <typename M>
    std::unique_ptr<M> made()
    {
        auto m = std::make_unique<M>();
        m->setApp(fixture.app.get());
        return m;
    }
    // Takes one column out of a list of row maps, in row order. Values are turned into text, so a
    // bool reads "true" or "false", and a missing key gives an empty string instead of a shorter
    // list.
    static QStringList field(const QVariantList &rows, const char *key)
    {
        QStringList out;
        for (const auto &row : rows)
            out << row.toMap().value(QLatin1String(key)).toString();
        return out;
    }
};

} // namespace snippet_view_tests

using namespace snippet_view_tests;

// The numbers imply a gap of 4 between chips: 50 + 4 + 46 = 100. Chips are taken from the left
// until one doesn't fit or has no width yet, and the count is what came before it.
TEST(SnippetBar, ALeadingRunOfChipsFitsWithHalfAPointToSpare)
{
    using W = QList<std::optional<double>>;
    EXPECT_EQ(SnippetBarModel::fittingCount({}, 500), 0);
    EXPECT_EQ(SnippetBarModel::fittingCount(W{std::nullopt, 10.0}, 500), 0); // not measured yet
    EXPECT_EQ(SnippetBarModel::fittingCount(W{80.0, 20.0}, 60), 0);          // the first is too wide
    // 50 fits, but 50 + 4 + 60 = 114 doesn't, and the run stops there. The 10 would fit beside the
    // 50, yet showing it would change the order of the chips.
    EXPECT_EQ(SnippetBarModel::fittingCount(W{50.0, 60.0, 10.0}, 100), 1);   // a later narrow one waits
    EXPECT_EQ(SnippetBarModel::fittingCount(W{50.0, 46.0}, 100), 2);         // exactly the room
    // The row needs 100 and the half point of slack makes 99.5 count as 100. With 99.4 the limit
    // is 99.9, so the second chip drops out.
    EXPECT_EQ(SnippetBarModel::fittingCount(W{50.0, 46.0}, 99.5), 2);        // half a point less
    EXPECT_EQ(SnippetBarModel::fittingCount(W{50.0, 46.0}, 99.4), 1);
    // Room is plentiful here; it is the missing width of the third chip that ends the run at two.
    EXPECT_EQ(SnippetBarModel::fittingCount(W{50.0, 46.0, std::nullopt}, 500), 2);
}

TEST_F(SnippetViewTest, ChipsSayWhatTheyDoAndTheServerIsOfferedItsOwn)
{
    // The two leading line breaks and the later exit line check that the help text shows the first
    // line that has text, not simply the first line.
    Snippet run = add(QStringLiteral("logs"), QStringLiteral("\n\njournalctl -f\nexit"), 1);
    run.run = true;
    library.put(run);
    add(QStringLiteral("mine"), QStringLiteral("ls"), 2, {box.id});
    add(QStringLiteral("theirs"), QStringLiteral("ls"), 3, {other.id});
    // The tag is in capitals while box has web, so being offered here shows that tags match
    // whatever their case. The command is a lone line break, which leaves nothing after "Type " in
    // the help.
    add(QStringLiteral("blank"), QStringLiteral("\n"), 4, {}, {QStringLiteral("WEB")});

    auto bar = made<SnippetBarModel>();
    bar->setServerID(uuidText(box.id));
    const QVariantList offered = bar->offeredMaps();
    // The order follows sort. The snippet scoped to the other server is left out, while one with
    // no servers and no tags is offered.
    EXPECT_EQ(field(offered, "name"), (QStringList{"logs", "mine", "blank"}));
    EXPECT_EQ(field(offered, "help"), (QStringList{"Run journalctl -f", "Type ls", "Type "}));
    // A terminal whose server isn't saved is offered every snippet.
    bar->setServerID(uuidText(QUuid::createUuid()));
    // A random id matches no saved server, so scopes are not applied and even the two snippets
    // tied to particular servers are counted.
    EXPECT_EQ(bar->offered().size(), 4);
}

TEST_F(SnippetViewTest, ThePickerSearchesPicksFillsInAndSavesTheSelection)
{
    auto picker = made<SnippetPickerModel>();
    picker->setServerID(uuidText(box.id));
    EXPECT_TRUE(picker->rows().isEmpty());
    EXPECT_EQ(picker->emptyNote(), QStringLiteral("No snippets yet. Save the commands you type often."));
    EXPECT_EQ(picker->newSnippetTitle(), QStringLiteral("Add Snippet for This Server…"));
    add(QStringLiteral("theirs"), QStringLiteral("uptime"), 1, {other.id});
    // The library is no longer empty, but its one snippet belongs to the other server, so the note
    // names box instead of saying there are no snippets yet.
    EXPECT_EQ(picker->emptyNote(), QStringLiteral("No snippets for box."));

    const Snippet restart = add(QStringLiteral("restart nginx"), QStringLiteral("sudo systemctl restart web"), 2);
    const Snippet conf = add(QStringLiteral("conf"), QStringLiteral("cat /etc/nginx/{{file}}"), 3);
    EXPECT_TRUE(picker->emptyNote().isEmpty());
    picker->setSearch(QStringLiteral("NGINX"));
    // The search ignores case and looks at both name and command: the first row matches by its
    // name, the second by the path /etc/nginx in its command.
    EXPECT_EQ(field(picker->rows(), "name"), (QStringList{"restart nginx", "conf"}));
    picker->setSearch(QStringLiteral("zzz"));
    EXPECT_TRUE(picker->rows().isEmpty());
    EXPECT_TRUE(picker->emptyNote().isEmpty()); // the note follows the offered list, not the search
    QSignalSpy used(picker.get(), &SnippetPickerModel::use);
    QSignalSpy dismissed(picker.get(), &SnippetPickerModel::dismiss);
    picker->pickFirst();
    // With no rows left by the search, picking the first one does nothing and doesn't fail.
    EXPECT_EQ(used.size(), 0);

    // Without placeholders: typed at once with no values, the picker closes, nothing remembered.
    picker->setSearch(QString());
    // With the search cleared the first row is restart nginx, since theirs has the lower sort but
    // isn't offered to box.
    picker->pickFirst();
    ASSERT_EQ(used.size(), 1);
    EXPECT_EQ(used[0][0].toString(), uuidText(restart.id));
    EXPECT_TRUE(used[0][1].toMap().isEmpty());
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_FALSE(Defaults::shared().contains(SnippetLibrary::valuesKey(restart.id)));

    // With placeholders: the fill-in first; confirming remembers, types and closes.
    picker->pick(uuidText(conf.id));
    EXPECT_TRUE(picker->filling());
    // Still the one use from before: a snippet with placeholders is not typed until its values are
    // confirmed.
    EXPECT_EQ(used.size(), 1);
    picker->clearFilling(); // Cancel
    EXPECT_TRUE(library.lastValues(conf.id).isEmpty());
    picker->pick(uuidText(conf.id));
    // Stands in for the fill-in sheet's confirm. The values go to the library under the snippet's
    // id and into the second argument of use, and the picker is dismissed.
    picker->fillDone({{QStringLiteral("file"), QStringLiteral("nginx.conf")}});
    EXPECT_EQ(used.size(), 2);
    EXPECT_EQ(used[1][1].toMap().value("file").toString(), QStringLiteral("nginx.conf"));
    EXPECT_EQ(dismissed.size(), 2);
    EXPECT_EQ(library.lastValues(conf.id).value(QStringLiteral("file")), QStringLiteral("nginx.conf"));

    // The selection: only line breaks go from its ends; it has no scope.
    picker->setSelection(QStringLiteral(" \n\t"));
    EXPECT_FALSE(picker->showsSaveSelection());
    picker->setSelection(QStringLiteral("\nls -la  \n"));
    EXPECT_TRUE(picker->showsSaveSelection());
    picker->saveSelection();
    ASSERT_TRUE(picker->editing());
    // The line breaks at both ends are gone but the two trailing spaces stay, as they may matter
    // to the command.
    EXPECT_EQ(picker->editingSnippet().value("command").toString(), QStringLiteral("ls -la  "));
    EXPECT_TRUE(picker->editingSnippet().value("servers").toStringList().isEmpty());
    // Unlike a saved selection, a snippet started from the picker is scoped to the picker's server
    // from the outset.
    picker->newSnippet();
    EXPECT_EQ(picker->editingSnippet().value("servers").toStringList(), QStringList{uuidText(box.id)});

    // Delete asks first; dismissing removes nothing.
    picker->askDelete(uuidText(restart.id));
    EXPECT_EQ(picker->deleteTitleText(), QStringLiteral("Delete restart nginx?"));
    picker->clearDeleting();
    EXPECT_TRUE(library.snippet(restart.id));
    picker->askDelete(uuidText(restart.id));
    picker->confirmDelete();
    EXPECT_FALSE(library.snippet(restart.id));
    EXPECT_FALSE(picker->deleting());
}

TEST_F(SnippetViewTest, TheFillInStartsFromTheLastValuesAndPreviewsTheCommand)
{
    // host stands in the command twice but gets one field, and the fields come in the order the
    // names first appear: count, then host.
    Snippet s = add(QStringLiteral("ping"), QStringLiteral("ping -c {{count}} {{host}} # {{host}}"), 1);
    // The value old has no placeholder in this command. It gets no field, yet it has to survive a
    // confirm so that it isn't lost when the values are remembered again.
    library.remember({{QStringLiteral("host"), QStringLiteral("db1")}, {QStringLiteral("old"), QStringLiteral("x")}}, s);
    auto fill = made<SnippetFillModel>();
    fill->begin(s);
    EXPECT_EQ(field(fill->fields(), "name"), (QStringList{"count", "host"}));
    EXPECT_EQ(field(fill->fields(), "value"), (QStringList{"", "db1"}));
    // An empty value is put in as nothing, which leaves the two spaces around count side by side.
    EXPECT_EQ(fill->preview(), QStringLiteral("ping -c  db1 # db1"));
    EXPECT_EQ(fill->confirmTitle(), QStringLiteral("Type"));
    fill->setValue(QStringLiteral("count"), QStringLiteral("3"));
    EXPECT_EQ(fill->preview(), QStringLiteral("ping -c 3 db1 # db1"));
    QSignalSpy done(fill.get(), &SnippetFillModel::done);
    fill->confirm();
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0][0].toMap().value("old").toString(), QStringLiteral("x")); // kept values go on too
    // Changes just the local copy. The new title shows that begin goes by the snippet it is handed
    // and not by the library's entry with the same id.
    s.run = true;
    fill->begin(s);
    EXPECT_EQ(fill->confirmTitle(), QStringLiteral("Run"));

    // The sheet lays it out.
    ASSERT_TRUE(load(QStringLiteral("Vantle.Snippets"), QStringLiteral("SnippetFillView"),
                     {{QStringLiteral("snippet"), fill->snippetValue()}}, QSize(500, 400)));
    EXPECT_EQ(property(QStringLiteral("snippetFill"), "title").toString(), QStringLiteral("ping"));
    EXPECT_EQ(text(QStringLiteral("fillField1")), QStringLiteral("db1"));
    // The sheet starts again from the remembered values. The 3 typed above is not there, because
    // confirm hands the values on through done and leaves remembering to whoever receives them.
    EXPECT_EQ(text(QStringLiteral("fillPreview")), QStringLiteral("ping -c  db1 # db1"));
    EXPECT_EQ(text(QStringLiteral("confirmButton")), QStringLiteral("Run"));
}

TEST_F(SnippetViewTest, TheFillInTakesTheKeyboardAndReturnWaitsForEveryValue)
{
    Snippet s = add(QStringLiteral("ping"), QStringLiteral("ping {{host}}"), 1);
    QVariantMap snippet;
    {
        auto fill = made<SnippetFillModel>();
        fill->begin(s);
        // Taken out as a plain map so that the view can be loaded after this model is gone.
        snippet = fill->snippetValue();
    }
    ASSERT_TRUE(load(QStringLiteral("Vantle.Snippets"), QStringLiteral("SnippetFillView"), {{QStringLiteral("snippet"), snippet}},
                     QSize(500, 400)));
    // The signal is declared in QML, so there is no C++ member to point to and it has to be named
    // by its text signature.
    QSignalSpy done(root(), SIGNAL(done(QVariant)));
    // The named item is a wrapper; the item that takes the keyboard is the one in its field
    // property.
    QQuickItem *field = item(QStringLiteral("fillField0"))->property("field").value<QQuickItem *>();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(view_test::waitFor([&] { return field->hasActiveFocus(); }));

    // Return with the value still empty types nothing.
    QTest::keyClick(window(), Qt::Key_Return);
    // Lets queued work run before the count, so a signal that came late would still be caught.
    view_test::drain();
    EXPECT_EQ(done.size(), 0);
    for (const char c : {'d', 'b', '1'})
        QTest::keyClick(window(), c);
    QTest::keyClick(window(), Qt::Key_Return);
    view_test::drain();
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0][0].toMap().value(QStringLiteral("host")).toString(), QStringLiteral("db1"));
}

TEST_F(SnippetViewTest, TheEditorWarnsOfSecretsScopesAndSavesOnlyWhatItsScopeKeeps)
{
    auto editor = made<SnippetEditorModel>();
    editor->begin(Snippet::blank());
    EXPECT_EQ(editor->title(), QStringLiteral("New Snippet"));
    EXPECT_EQ(editor->confirmTitle(), QStringLiteral("Save"));
    EXPECT_FALSE(editor->canSave());
    EXPECT_EQ(editor->scope(), SnippetEditorModel::Scope::all);
    EXPECT_EQ(editor->hint(), QStringLiteral("Write {{name}} for something to fill in each time."));

    editor->setName(QStringLiteral("  \t"));
    editor->setCommand(QStringLiteral("ssh {{host}} -p {{port}}\n"));
    EXPECT_FALSE(editor->canSave());
    EXPECT_EQ(editor->hint(), QStringLiteral("Asks for {{host}}, {{port}} each time, starting from the last values."));
    // One placeholder is still in the command, but the warning about a secret takes the place of
    // the hint that lists what is asked for.
    editor->setCommand(QStringLiteral("ssh {{host}} --password hunter2\n"));
    EXPECT_TRUE(editor->hintWarns());
    EXPECT_TRUE(editor->hint().startsWith(QStringLiteral("This looks like it has a password or token in it.")));
    // A tab pasted in, which the field doesn't show: said first.
    editor->setCommand(QStringLiteral("ls -l\t| grep x --password hunter2"));
    EXPECT_TRUE(editor->hintWarns());
    EXPECT_TRUE(editor->hint().startsWith(QStringLiteral("The command holds a tab"))) << editor->hint().toStdString();
    editor->setCommand(QStringLiteral("uptime\n"));
    // The blanks around the name are trimmed on saving, while the line break at the end of the
    // command is kept as written.
    editor->setName(QStringLiteral("  up  "));
    ASSERT_TRUE(editor->canSave());

    // Chosen servers, then tags: saving keeps only the chosen scope's list.
    editor->setScopeIndex(2);
    editor->setServer(uuidText(other.id), true);
    editor->setScopeIndex(1);
    EXPECT_EQ(field(editor->tagChoices(), "tag"), QStringList{"web"});
    editor->setTag(QStringLiteral("web"), true);
    QSignalSpy dismissed(editor.get(), &SnippetEditorModel::dismiss);
    editor->save();
    EXPECT_EQ(dismissed.size(), 1);
    ASSERT_EQ(library.snippets().size(), 1);
    const Snippet saved = library.snippets()[0];
    EXPECT_EQ(saved.name, QStringLiteral("up"));
    EXPECT_EQ(saved.command, QStringLiteral("uptime\n"));
    EXPECT_TRUE(saved.servers.isEmpty());
    EXPECT_EQ(saved.tags, QStringList{"web"});
    EXPECT_EQ(saved.sort, 1);
    ASSERT_EQ(reported.size(), 1);

    // Reopened: an existing snippet, on its tags; a tag spelled otherwise stays untouched.
    Snippet both = saved;
    // Holds both lists at once, which a save from the editor wouldn't leave behind, to check that
    // tags win when the scope is chosen. The stored Web doesn't tick the choice web, though
    // matching a server ignores case.
    both.servers = {box.id};
    both.tags = {QStringLiteral("Web")};
    library.put(both);
    editor->begin(both);
    EXPECT_EQ(editor->title(), QStringLiteral("Edit Snippet"));
    EXPECT_EQ(editor->confirmTitle(), QStringLiteral("Done"));
    EXPECT_EQ(editor->scope(), SnippetEditorModel::Scope::tags);
    EXPECT_EQ(field(editor->tagChoices(), "on"), QStringList{"false"});
    editor->setTag(QStringLiteral("web"), true);
    editor->setScopeIndex(0);
    editor->save();
    EXPECT_TRUE(library.snippets()[0].tags.isEmpty());
    EXPECT_TRUE(library.snippets()[0].servers.isEmpty());

    // Nothing chosen under a scope: offered everywhere, and it reopens on all servers.
    editor->begin(library.snippets()[0]);
    editor->setScopeIndex(2);
    editor->save();
    editor->begin(library.snippets()[0]);
    EXPECT_EQ(editor->scope(), SnippetEditorModel::Scope::all);
}

TEST_F(SnippetViewTest, TheLibraryPageListsAddsDeletesAndReorders)
{
    ASSERT_TRUE(load(QStringLiteral("Vantle.Snippets"), QStringLiteral("SnippetLibraryView"),
                     {{QStringLiteral("width"), 640}, {QStringLiteral("height"), 520}}, QSize(640, 520)));
    // The page owns this model, so the pointer is good only while the page is loaded. Using it
    // lets the test check the state behind what is drawn.
    auto *page = root()->property("libraryModel").value<SnippetLibraryModel *>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(visible(QStringLiteral("emptyState")));
    EXPECT_FALSE(visible(QStringLiteral("listAndBar")));
    click(QStringLiteral("emptyNewButton"));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("snippetEditor")); }));
    EXPECT_EQ(property(QStringLiteral("snippetEditor"), "title").toString(), QStringLiteral("New Snippet"));
    EXPECT_FALSE(enabled(QStringLiteral("confirmButton")));
    click(QStringLiteral("cancelButton"));
    ASSERT_TRUE(view_test::waitFor([&] { return !page->editing(); }));
    EXPECT_TRUE(library.snippets().isEmpty());

    // The middle id belongs to no saved server, and the summary passes over it: "box, other".
    const Snippet a = add(QStringLiteral("a"), QStringLiteral("echo a"), 1, {box.id, QUuid::createUuid(), other.id});
    // The empty name is shown as Untitled in shownName, while name itself stays empty.
    const Snippet b = add(QStringLiteral(""), QStringLiteral("echo b"), 2, {}, {QStringLiteral("web"), QStringLiteral("db")});
    const Snippet c = add(QStringLiteral("c"), QStringLiteral("echo c"), 3);
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("listAndBar")); }));
    EXPECT_EQ(field(page->rows(), "summary"), (QStringList{"box, other", "#web, #db", "All servers"}));
    EXPECT_EQ(field(page->rows(), "shownName"), (QStringList{"a", "Untitled", "c"}));
    EXPECT_FALSE(enabled(QStringLiteral("removeButton")));

    // Dragging the third to the top writes each moved place once; a drag that changes nothing writes nothing.
    reported.clear();
    // The places were a 1, b 2, c 3 and become c 1, a 2, b 3. All three differ from before, hence
    // three reports.
    page->move({2}, 0);
    EXPECT_EQ(field(page->rows(), "name"), (QStringList{"c", "a", ""}));
    EXPECT_EQ(reported.size(), 3);
    reported.clear();
    page->move({1}, 1);
    EXPECT_TRUE(reported.isEmpty());

    page->setSelection(uuidText(c.id));
    view_test::drain();
    EXPECT_TRUE(enabled(QStringLiteral("removeButton")));
    click(QStringLiteral("removeButton"));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("deleteTitle")); }));
    EXPECT_EQ(text(QStringLiteral("deleteTitle")), QStringLiteral("Delete c?"));
    click(QStringLiteral("confirmDeleteButton"));
    ASSERT_TRUE(view_test::waitFor([&] { return !page->deleting(); }));
    EXPECT_FALSE(library.snippet(c.id));
    page->duplicate(uuidText(a.id));
    EXPECT_EQ(library.snippets().last().name, QStringLiteral("a copy"));
    // The selection can name a snippet that no longer exists. Removing it then asks nothing, as
    // there is nothing to delete.
    page->setSelection(uuidText(QUuid::createUuid()));
    page->removeSelected();
    EXPECT_FALSE(page->deleting());
    library.remove(a.id);
    library.remove(b.id);
    // With a, b and c gone, the copy made above is the one entry left, and removing it brings the
    // empty page back.
    library.remove(library.snippets()[0].id);
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("emptyState")); }));
}

TEST_F(SnippetViewTest, PlacesOfZeroGetTheirPlaceOnTheFirstReorder)
{
    add(QStringLiteral("x"), QStringLiteral("x"), 0);
    add(QStringLiteral("y"), QStringLiteral("y"), 0);
    add(QStringLiteral("z"), QStringLiteral("z"), 5);
    auto page = made<SnippetLibraryModel>();
    // A reorder numbers the whole list from 1, so 0, 0, 5 becomes 1, 2, 3. z is written too,
    // although it stays last, because its 5 turns into 3.
    page->move({0}, 1);
    QList<qint64> sorts;
    for (const auto &s : library.snippets())
        sorts << s.sort;
    EXPECT_EQ(sorts, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(reported.size(), 3);
}

TEST_F(SnippetViewTest, AScreensChipsTypeIntoTheShellAndItsSelectionBecomesASnippet)
{
    ServerConnection &conn = fixture.app->connection(box.id);
    conn.setDaemon(std::make_shared<FakeDaemon>());
    auto shell = std::make_shared<FakeSshTerminal>();
    TerminalInfo info;
    info.id = QStringLiteral("ssh-1");
    info.title = QStringLiteral("Terminal");
    info.cols = 80;
    info.rows = 24;
    info.status = QStringLiteral("running");
    auto model = std::make_shared<TerminalModel>(info, conn.terminalConnection(), shell);
    // Puts the model with the fake shell under the terminal's id before the list names that
    // terminal, so what the screen types can be read from shell->written.
    conn.connectionTerminals().models.insert(info.id, model);
    conn.setTerminals({info});
    // The command ends in a line break but isn't set to run, so the break has to be dropped on
    // typing or the shell would run it.
    const Snippet ls = add(QStringLiteral("list"), QStringLiteral("ls -la\n"), 1);
    const Snippet two = add(QStringLiteral("two"), QStringLiteral("cd {{dir}}\nmake"), 2, {box.id});
    add(QStringLiteral("elsewhere"), QStringLiteral("ls"), 3, {other.id});

    ASSERT_TRUE(load(QStringLiteral("Vantle.Terminal"), QStringLiteral("TerminalScreen"),
                     {{QStringLiteral("model"), QVariant::fromValue(model.get())},
                      {QStringLiteral("serverID"), uuidText(box.id)},
                      {QStringLiteral("width"), 800},
                      {QStringLiteral("height"), 500}},
                     QSize(800, 500)));
    auto *snippets = root()->property("snippets").value<TerminalSnippetsModel *>();
    ASSERT_TRUE(snippets);
    EXPECT_TRUE(visible(QStringLiteral("snippetBar")));
    // The chips show once the measuring row has reported their widths.
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("chip1")); }));
    EXPECT_EQ(text(QStringLiteral("chip0")), QStringLiteral("list"));
    // The third snippet is scoped to the other server, so the bar has two chips here.
    EXPECT_FALSE(find(QStringLiteral("chip2")));

    // A chip without placeholders types at once, without a Return, and the terminal takes the keys.
    model->setFocusRequested(false);
    click(QStringLiteral("chip0"));
    ASSERT_TRUE(view_test::waitFor([&] { return shell->written == QByteArray("ls -la"); })) << shell->written.toStdString();
    EXPECT_TRUE(
        view_test::waitFor([&] { return qobject_cast<TerminalView *>(item(QStringLiteral("terminalView")))->hasActiveFocus(); }));

    // One with placeholders asks first; confirming remembers and types it as one paste.
    shell->push("\x1b[?2004h$ ");
    shell->written.clear();
    click(QStringLiteral("chip1"));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("snippetFill")); }));
    EXPECT_TRUE(shell->written.isEmpty());
    snippets->fillDone({{QStringLiteral("dir"), QStringLiteral("/srv")}});
    view_test::drain();
    EXPECT_EQ(shell->written, QByteArray("\x1b[200~cd /srv\nmake\x1b[201~"));
    EXPECT_EQ(library.lastValues(two.id).value(QStringLiteral("dir")), QStringLiteral("/srv"));
    snippets->clearFilling();

    // Ctrl+; opens the picker with the terminal's selection, which it offers to save.
    shell->push("\r\nuptime\r\n");
    auto *view = qobject_cast<TerminalView *>(item(QStringLiteral("terminalView")));
    view->selectAll();
    snippets->openSnippets();
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("snippetPicker")); }));
    EXPECT_TRUE(snippets->selection().contains(QStringLiteral("uptime")));
    EXPECT_TRUE(visible(QStringLiteral("saveSelectionButton")));
    EXPECT_TRUE(visible(QStringLiteral("pickerRow1")));
    EXPECT_FALSE(find(QStringLiteral("pickerRow2")));

    // Picking one with placeholders keeps the picker up under the fill-in; Type fills, types and
    // closes both.
    shell->written.clear();
    // Taken from the picker on screen rather than made here, so the pick below goes through the
    // same model the view shows.
    auto *picker = find(QStringLiteral("snippetPicker"))->property("pickerModel").value<SnippetPickerModel *>();
    ASSERT_TRUE(picker);
    picker->pick(uuidText(two.id));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("fillField0")); }));
    EXPECT_TRUE(visible(QStringLiteral("snippetPicker")));
    EXPECT_EQ(text(QStringLiteral("fillField0")), QStringLiteral("/srv")); // the last value
    click(QStringLiteral("confirmButton"));
    ASSERT_TRUE(view_test::waitFor([&] { return !snippets->showing(); }));
    // written was cleared before the pick, so this equality also shows that the command was typed
    // once and not by both the sheet and the picker.
    EXPECT_EQ(shell->written, QByteArray("\x1b[200~cd /srv\nmake\x1b[201~"));
    EXPECT_FALSE(picker->filling());

    // "Save as Snippet…" opens the editor on the text, with no name.
    snippets->setShowing(false);
    snippets->snippetFromSelection(QStringLiteral("  make test"));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("snippetEditor")); }));
    EXPECT_EQ(text(QStringLiteral("commandField")), QStringLiteral("  make test"));
    EXPECT_EQ(text(QStringLiteral("nameField")), QString());
    // Tab in the command moves the keyboard on to another field and leaves the command as it was.
    auto *command = qobject_cast<QQuickItem *>(find(QStringLiteral("commandField")));
    ASSERT_TRUE(command);
    command->forceActiveFocus();
    ASSERT_TRUE(view_test::waitFor([&] { return command->hasActiveFocus(); }));
    // The event carries the tab character as its text, as a real key press does, so a field that
    // inserted it would fail the check on the command below. It goes to the window, which passes
    // it to the item with the keyboard.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QCoreApplication::sendEvent(window(), &tab);
    view_test::drain();
    EXPECT_FALSE(command->hasActiveFocus());
    EXPECT_EQ(text(QStringLiteral("commandField")), QStringLiteral("  make test"));
    Q_UNUSED(ls);
}
