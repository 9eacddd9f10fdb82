// The controls as a person sees them: the row with its controls present or absent, each control's
// popover, and what clicking its rows sends.

#include "ControlsFakes.h"
#include "ViewTest.h"

#include "chat/controls/ControlsRowModel.h"
#include "chat/controls/DraftModel.h"
#include "chat/controls/GoalControlModel.h"
#include "agents/ApiKeyLibrary.h"
#include "core/Defaults.h"
#include "core/vault/SecretStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace controls_test;

namespace {

// The description repeats the name before the separator, so the menu row should show just
// "Deepest" as its detail.
const char *const modelJson =
    R"({"id":"model","name":"Model","category":"model","type":"select","current_value":"opus",
        "options":[{"value":"opus","name":"Opus","description":"Opus · Deepest"},{"value":"sonnet","name":"Sonnet"}]})";
// "medium" is the current value: row 2 in the popover, because the default takes row 0.
const char *const effortJson =
    R"({"id":"effort","name":"Effort","category":"thought_level","type":"select","current_value":"medium",
        "options":[{"value":"default","name":"Default"},{"value":"low","name":"Low"},{"value":"medium","name":"Medium"},
                   {"value":"high","name":"High"}]})";

// Members are destroyed in reverse order of declaration, so the models go before the link, server
// and defaults whose addresses they were given. Keep new members in that order.
class ControlsView : public ViewTest {
protected:
    QTemporaryDir home;
    // Uses home in its initialiser, so home has to be declared above it. The settings file lives
    // in a temporary folder that goes away with the test.
    Defaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    FakeLink link;
    FakeServer server;
    std::unique_ptr<SessionModel> model;
    std::unique_ptr<ControlsRowModel> row;
    std::unique_ptr<SessionModel> draft;
    std::unique_ptr<DraftModel> draftModel;

    // Call this before show(), which hands the row to QML and would otherwise pass a null pointer.
    // Without the extras the session has no model or effort option, no context numbers and no
    // keys.
    void make(bool withExtras = true)
    {
        auto info = chatInfo();
        if (withExtras) {
            info.config = {option(modelJson), option(effortJson)};
            // 120000 of 200000 tokens is the 60% that the context tests expect.
            info.context = ContextUsage{120000, 200000};
            // A value starting with "plan:" stands for a plan instead of a key, and the key notice
            // shows it as "Claude plan".
            info.keys = QMap<QString, QString>{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("plan:claude")}};
        }
        model = std::make_unique<SessionModel>(info, &link, false);
        model->setIsAttached(true);
        server.agentList = {agent("claude")};
        row = std::make_unique<ControlsRowModel>(model.get(), &server, &defaults);
    }
    QObject *show()
    {
        return load(QStringLiteral("Vantle.Controls"), QStringLiteral("ControlsRow"),
                    {{"controls", QVariant::fromValue<QObject *>(row.get())}, {"width", 720}}, QSize(720, 420));
    }
    // Waits until a popover's rows are laid out.
    bool appears(const QString &name)
    {
        // qWaitFor runs the event loop until the condition holds or its time runs out, and then
        // returns false. Each try calls grab() so that a frame is drawn and the layout brought up
        // to date, and the item is checked for null before its visibility is read.
        return QTest::qWaitFor([&] {
            grab();
            return item(name) != nullptr && visible(name);
        });
    }
};

TEST_F(ControlsView, TheRowShowsEachControlThatApplies)
{
    make();
    ASSERT_TRUE(show());
    EXPECT_EQ(property("permissionsControl", "title").toString(), QStringLiteral("Ask"));
    EXPECT_TRUE(visible("goalOff"));
    EXPECT_EQ(property("modelControl", "title").toString(), QStringLiteral("Opus"));
    EXPECT_TRUE(visible("effortControl"));
    EXPECT_EQ(text("effortName"), QStringLiteral("Medium"));
    EXPECT_EQ(property("keyNotice", "title").toString(), QStringLiteral("Claude plan"));
    EXPECT_TRUE(visible("contextControl"));
    EXPECT_EQ(property("contextControl", "tooltip").toString(), QStringLiteral("60% of context used"));
}

TEST_F(ControlsView, WithoutEffortContextOrKeysOnlyTheirControlsGo)
{
    make(false);
    ASSERT_TRUE(show());
    EXPECT_TRUE(visible("permissionsControl"));
    // With no model option to read a name from, the control shows the agent's name.
    EXPECT_EQ(property("modelControl", "title").toString(), QStringLiteral("Claude"));
    EXPECT_FALSE(visible("effortControl"));
    EXPECT_FALSE(visible("keyNotice"));
    EXPECT_FALSE(visible("contextControl"));
}

TEST_F(ControlsView, PermissionsRowsSendTheChosenMode)
{
    make();
    ASSERT_TRUE(show());
    click("permissionsControl");
    ASSERT_TRUE(appears("permissionsRow1"));
    EXPECT_EQ(property("permissionsRow0", "selected").toBool(), true);
    click("permissionsRow1");
    view_test::drain();
    // Comparing the whole list also proves that one click sent one request and nothing else.
    EXPECT_EQ(link.methods(), QStringList{"session.set_permissions"});
    EXPECT_FALSE(visible("permissionsPopover"));
}

TEST_F(ControlsView, GoalTurnsOnWithItsOptionsAndOffAgain)
{
    make();
    ASSERT_TRUE(show());
    click("goalOff");
    view_test::drain();
    // One click both turns the goal on and opens its options, as the caption awaited below shows.
    EXPECT_TRUE(row->goal()->lit());
    EXPECT_TRUE(visible("goalPair"));
    ASSERT_TRUE(appears("goalAutoCaption"));
    EXPECT_EQ(text("goalAutoCaption"), QStringLiteral("The agent decides what's safe, and asks about the rest."));
    // Every time limit fits inside the options, the last one included.
    QQuickItem *limits = qobject_cast<QQuickItem *>(find(QStringLiteral("goalLimits")));
    // An assertion that ends the test, because the next lines follow this pointer.
    ASSERT_NE(limits, nullptr);
    // The options are taken to be two levels above the limits. If the QML nesting changes, this
    // has to change too, or the widths are measured against the wrong item.
    QQuickItem *options = limits->parentItem()->parentItem();
    int segments = 0;
    for (QQuickItem *segment : limits->childItems()) {
        // The children can include items that are not segments, such as a Repeater, so they are
        // picked by object name.
        if (!segment->objectName().startsWith(QLatin1String("segment")))
            continue;
        ++segments;
        // Compares the right edge of the segment in the options' own coordinates. The extra 0.5
        // allows for fractional layout positions.
        EXPECT_LE(segment->mapToItem(options, QPointF(segment->width(), 0)).x(), options->width() + 0.5)
            << segment->objectName().toStdString();
    }
    // Without this count the loop would pass even if no segment had been found.
    EXPECT_EQ(segments, 6);
    QMetaObject::invokeMethod(find(QStringLiteral("goalOptions")), "close");
    view_test::drain();
    EXPECT_FALSE(row->goal()->showingOptions()); // dismissing the popover clears the flag
    // Closing the options leaves the goal itself on; only the lit half, clicked at the end, turns
    // it off.
    EXPECT_TRUE(row->goal()->lit());
    click("goalTime"); // the time half opens them again
    view_test::drain();
    EXPECT_TRUE(row->goal()->showingOptions());
    QMetaObject::invokeMethod(find(QStringLiteral("goalOptions")), "close");
    view_test::drain();
    click("goalLitHalf");
    view_test::drain();
    EXPECT_FALSE(row->goal()->lit());
    EXPECT_TRUE(visible("goalOff"));
}

TEST_F(ControlsView, EffortRowsAndModelRowsSendTheirChoice)
{
    make();
    ASSERT_TRUE(show());
    click("effortControl");
    ASSERT_TRUE(appears("effortRow3"));
    EXPECT_TRUE(visible("effortDots"));
    EXPECT_TRUE(property("effortRow2", "selected").toBool());
    // Clicking the current row sends nothing, so the single request checked below comes from row
    // 3. The popover stays open after a choice, which is why both clicks work and it is closed by
    // hand afterwards.
    click("effortRow2"); // the current one
    click("effortRow3");
    view_test::drain();
    ASSERT_EQ(link.methods(), QStringList{"session.set_config"});
    EXPECT_EQ(link.requests.at(0).params.value("value").toString(), QStringLiteral("high"));
    QMetaObject::invokeMethod(find(QStringLiteral("effortPopover")), "close");
    view_test::drain();

    click("modelControl");
    // Row 0 is the agent's heading, so Opus is row 1 and Sonnet row 2.
    ASSERT_TRUE(appears("menuRow2"));
    EXPECT_EQ(property("menuRow1", "detail").toString(), QStringLiteral("Deepest"));
    click("menuRow2");
    view_test::drain();
    // The link still holds the effort request, so the model's is the second.
    ASSERT_EQ(link.requests.size(), 2);
    EXPECT_EQ(link.requests.at(1).params.value("value").toString(), QStringLiteral("sonnet"));
    // Unlike the effort popover, this one closes by itself once a model is chosen.
    EXPECT_FALSE(visible("modelPopover"));
}

// The model menu answers the keyboard as it opens: the arrows move over the models (the first
// press lands on the chosen one), Return chooses, and the menu closes.
TEST_F(ControlsView, TheModelMenuWorksFromTheKeyboard)
{
    make();
    ASSERT_TRUE(show());
    click("modelControl");
    ASSERT_TRUE(appears("menuRow2"));
    // The key goes to the window with no click inside the menu first, so the test fails if the
    // menu does not take the keyboard focus when it opens.
    QTest::keyClick(window(), Qt::Key_Down);
    view_test::drain();
    EXPECT_TRUE(property("menuRow1", "highlighted").toBool());
    QTest::keyClick(window(), Qt::Key_Down);
    view_test::drain();
    // The highlight has to move, not spread: the row left behind loses it.
    EXPECT_FALSE(property("menuRow1", "highlighted").toBool());
    EXPECT_TRUE(property("menuRow2", "highlighted").toBool());
    QTest::keyClick(window(), Qt::Key_Return);
    view_test::drain();
    ASSERT_EQ(link.methods(), QStringList{"session.set_config"});
    EXPECT_EQ(link.requests.at(0).params.value("value").toString(), QStringLiteral("sonnet"));
    EXPECT_FALSE(visible("modelPopover"));
}

TEST_F(ControlsView, TheModelControlsKeySheetsOpenOneAfterTheOther)
{
    MemorySecretStore store;
    // Set up before the library is created and the key added, so that the key goes to the
    // in-memory store.
    ScopedSecretStore scoped(store);
    ApiKeyLibrary library;
    library.add(QStringLiteral("gsk_held"), QStringLiteral("Mine"), QStringLiteral("GROQ_API_KEY"), true);
    server.library = &library;
    // Marks Groq as a provider with keys, so its row offers the chooser instead of going straight
    // to the add-key sheet.
    server.keyed = {QStringLiteral("GROQ_API_KEY")};
    auto info = chatInfo(QStringLiteral("opencode"));
    info.config = {option(R"json({"id":"model","name":"Model","category":"model","type":"select",
        "current_value":"openai/gpt-5","options":[{"value":"openai/gpt-5","name":"GPT-5 (OpenAI)"}]})json")};
    // Built here and not through make(), because the provider rows need an opencode chat.
    model = std::make_unique<SessionModel>(info, &link, false);
    model->setIsAttached(true);
    server.agentList = {agent(QStringLiteral("opencode"))};
    row = std::make_unique<ControlsRowModel>(model.get(), &server, &defaults);
    ASSERT_TRUE(show());

    ModelMenu *menu = row->modelControl()->openMenu();
    // Reads the rows afresh on each call, since choosing "More providers…" adds some and shifts
    // indexes. It gives -1 when nothing matches. Inside this test the name hides the fixture's own
    // find().
    const auto find = [menu](ModelMenu::Row::Kind kind, const QString &envName) {
        const auto rows = menu->rows();
        const auto at = std::find_if(rows.begin(), rows.end(),
                                     [&](const ModelMenu::Row &r) { return r.kind == kind && r.envName == envName; });
        return at == rows.end() ? -1 : int(at - rows.begin());
    };
    menu->choose(find(ModelMenu::Row::Kind::more, QString())); // "More providers…"
    // Provider rows exist only after the choice above, so this lookup cannot come earlier.
    const int groq = find(ModelMenu::Row::Kind::provider, QStringLiteral("GROQ_API_KEY"));
    ASSERT_GE(groq, 0);
    menu->choose(groq);
    ASSERT_TRUE(appears("key:Mine"));
    EXPECT_FALSE(visible("addKeySheet"));

    // A new key: the chooser goes, then the add-key sheet comes, preset to Groq.
    click("addNewKey");
    ASSERT_TRUE(appears("keyField"));
    EXPECT_FALSE(visible("chooseKeySheet"));
    EXPECT_EQ(property("pickerTitle", "text").toString(), QStringLiteral("Provider"));
    EXPECT_FALSE(property("confirmButton", "enabled").toBool());
    // The value is set on the model behind the sheet, not typed, so the button has to become
    // enabled through its binding.
    row->modelControl()->adder()->setValue(QStringLiteral("gsk_new"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return property("confirmButton", "enabled").toBool(); }));
    click("confirmButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("addKeySheet"); }));
    // The key held from the start plus the new one: adding does not replace.
    EXPECT_EQ(library.keysForEnv(QStringLiteral("GROQ_API_KEY")).size(), 2);
    EXPECT_TRUE(link.methods().contains(QStringLiteral("credentials.list")));
}

TEST_F(ControlsView, ContextShowsItsNumbersAndCompacts)
{
    make();
    ASSERT_TRUE(show());
    click("contextControl");
    ASSERT_TRUE(appears("contextNumbers"));
    EXPECT_EQ(text("contextHeadline"), QStringLiteral("60% of context used"));
    EXPECT_EQ(text("contextNumbers"), QStringLiteral("120k of 200k tokens"));
    EXPECT_TRUE(visible("contextHint"));
    EXPECT_TRUE(visible("newChatWithSummary"));
    click("compact");
    view_test::drain();
    // Compacting goes out as a prompt to the session, and one click must send just one.
    EXPECT_EQ(link.methods().count(QStringLiteral("session.prompt")), 1);
}

TEST_F(ControlsView, TheNoteLineShowsAProblemUntilClosed)
{
    make();
    model->setChoiceProblem(QStringLiteral("That model is not available."));
    // Loads the note line alone, without the row around it, so the note model is all it depends
    // on.
    ASSERT_TRUE(load(QStringLiteral("Vantle.Controls"), QStringLiteral("ChoiceNoteLine"),
                     {{"note", QVariant::fromValue<QObject *>(row->note())}, {"width", 500}}));
    EXPECT_EQ(text("noteText"), QStringLiteral("That model is not available."));
    EXPECT_FALSE(visible("noteUndo"));
    click("noteClose");
    view_test::drain();
    // Closing clears the problem on the session model itself and does not merely hide the line.
    EXPECT_FALSE(model->choiceProblem());
}

TEST_F(ControlsView, TheDraftBannerSaysWhatIsMissing)
{
    draft = std::make_unique<SessionModel>(&link, std::nullopt);
    draftModel = std::make_unique<DraftModel>(draft.get(), &server);
    // Set before loading, so the banner shows the missing daemon from its first frame without
    // needing a change signal.
    server.state = ControlsServer::Link::noDaemon;
    ASSERT_TRUE(load(QStringLiteral("Vantle.Controls"), QStringLiteral("DraftRequirementBanner"),
                     {{"draft", QVariant::fromValue<QObject *>(draftModel.get())}, {"width", 500}}));
    EXPECT_EQ(text("draftMessage"), QStringLiteral("Set up agents on box"));
    EXPECT_EQ(text("draftAction"), QStringLiteral("Set Up…"));
}

TEST_F(ControlsView, TheDraftBannerShowsInASlotThatWaitsForItsHeight)
{
    // The composer's banner slot: shown only once the banner it holds has a height.
    draft = std::make_unique<SessionModel>(&link, std::nullopt);
    draftModel = std::make_unique<DraftModel>(draft.get(), &server);
    server.state = ControlsServer::Link::connected;
    server.agentList = {agent("claude")};
    // The slot's visibility depends on the height of the banner inside it. In Qt Quick an item in
    // a hidden parent also reads as not visible, so a banner that worked out its height from
    // visible children would stay at zero and never appear.
    ASSERT_TRUE(loadSource(R"(
import QtQuick
import Vantle.Controls
Item {
    property DraftModel draft
    width: 500
    Loader {
        objectName: "slot"
        width: 500
        active: parent.draft !== null
        visible: active && item !== null && item.implicitHeight > 0
        sourceComponent: DraftRequirementBanner { draft: parent ? parent.parent.draft : null }
    }
}
)"));
    // Set after loading: until then draft is null and the Loader is inactive, so this also covers
    // a banner created late.
    root()->setProperty("draft", QVariant::fromValue<QObject *>(draftModel.get()));
    view_test::drain();
    // Nothing missing: no banner.
    ASSERT_NE(item(QStringLiteral("slot")), nullptr);
    EXPECT_FALSE(item(QStringLiteral("slot"))->isVisible());

    // The daemon is gone: the banner comes, with its Set Up button.
    server.state = ControlsServer::Link::noDaemon;
    // The state is a plain field, so writing it tells nobody; the signal is what makes the draft
    // model look again.
    Q_EMIT server.changed();
    view_test::drain();
    EXPECT_TRUE(item(QStringLiteral("slot"))->isVisible());
    ASSERT_NE(item(QStringLiteral("draftAction")), nullptr);
    // Checked apart from the slot, because a slot with some height could still hold a banner
    // without its button.
    EXPECT_TRUE(item(QStringLiteral("draftAction"))->isVisible());
    EXPECT_EQ(text("draftMessage"), QStringLiteral("Set up agents on box"));
}

} // namespace
