// The rules of the permissions, goal and context controls, the note line, the key notice and what a
// draft chat still needs.

#include "ControlsFakes.h"

#include "chat/controls/ChoiceNoteModel.h"
#include "chat/controls/ContextControlModel.h"
#include "chat/controls/ContextGauge.h"
#include "chat/controls/ControlsRowModel.h"
#include "chat/controls/DraftModel.h"
#include "chat/controls/DraftRequirement.h"
#include "chat/controls/GoalChoices.h"
#include "chat/controls/GoalControlModel.h"
#include "chat/controls/PermissionsControlModel.h"
#include "chat/controls/SlimControlStyle.h"
#include "core/Defaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace controls_test;

namespace {

TEST(SlimControlStyleTests, FillsFollowLitPressedAndHovered)
{
    EXPECT_DOUBLE_EQ(SlimControlStyle::fillOpacity(true, false, false), 0.12);
    EXPECT_DOUBLE_EQ(SlimControlStyle::fillOpacity(true, false, true), 0.12); // hover does not change a lit fill
    EXPECT_DOUBLE_EQ(SlimControlStyle::fillOpacity(true, true, true), 0.22);
    EXPECT_DOUBLE_EQ(SlimControlStyle::fillOpacity(false, true, true), 0.10);
    EXPECT_DOUBLE_EQ(SlimControlStyle::fillOpacity(false, false, true), 0.06);
    EXPECT_DOUBLE_EQ(SlimControlStyle::fillOpacity(false, false, false), 0);
    EXPECT_DOUBLE_EQ(SlimControlStyle::opacity(false), 0.4);
    // A row in a list of choices takes no pressed flag. Lit wins over hovered here too, with the
    // same 0.12 and 0.06 as the slim control.
    EXPECT_DOUBLE_EQ(ChoiceRowStyle::fillOpacity(true, true), 0.12);
    EXPECT_DOUBLE_EQ(ChoiceRowStyle::fillOpacity(false, true), 0.06);
}

// Choosing a row has three outcomes: the current mode sends nothing, another mode sends one
// request, and full access only emits confirmFullAccess and leaves the sending to whoever handles
// the signal.
TEST(PermissionsControlTests, RowsShowTheModeAndChoosingSendsOnlyARealChange)
{
    // The link comes first because the model and the control work through its address; locals are
    // destroyed in reverse order, so it outlives both.
    FakeLink link;
    auto info = chatInfo();
    SessionModel model(info, &link, false);
    PermissionsControlModel permissions(&model);
    QSignalSpy confirm(&permissions, &PermissionsControlModel::confirmFullAccess);

    // No recorded mode counts as Ask.
    EXPECT_EQ(permissions.title(), QStringLiteral("Ask"));
    EXPECT_EQ(permissions.symbol(), QStringLiteral("hand.raised"));
    EXPECT_EQ(permissions.tooltip(), QStringLiteral("Permissions: Asks before changing files or running commands."));
    EXPECT_TRUE(permissions.rows().at(0).toMap().value("selected").toBool());

    permissions.choose(0); // Ask again: nothing
    permissions.choose(2); // Full access: only the confirmation
    // Draining gives a queued send the chance to run, so the empty list below means that nothing
    // was sent, not that nothing was sent yet.
    drain();
    EXPECT_TRUE(link.requests.isEmpty());
    EXPECT_EQ(confirm.count(), 1);

    permissions.choose(1);
    drain();
    // This has to be an ASSERT: the next line reads the first request, which would not exist if
    // nothing was sent.
    ASSERT_EQ(link.methods(), QStringList{"session.set_permissions"});
    EXPECT_EQ(link.requests.at(0).params.value("permissions").toString(), QStringLiteral("auto"));

    // Full access asks again even when it is on already.
    info.permissions = Permissions::full;
    // The mode changes through the model here, not through the control, so the new title shows
    // that the control follows the model.
    model.setInfo(info);
    EXPECT_EQ(permissions.title(), QStringLiteral("Full access"));
    permissions.choose(2);
    EXPECT_EQ(confirm.count(), 2);
    // The one request is still the earlier change to Auto; neither choice of full access added
    // another.
    EXPECT_EQ(link.requests.size(), 1);
}

// A draft has no chat on the daemon to change, so the chosen mode stays in the model, and the
// title shows it although no request goes out.
TEST(PermissionsControlTests, ADraftKeepsTheModeWithoutSending)
{
    FakeLink link;
    SessionModel draft(&link, std::nullopt);
    PermissionsControlModel permissions(&draft);
    permissions.choose(1);
    drain();
    EXPECT_TRUE(link.requests.isEmpty());
    EXPECT_EQ(permissions.title(), QStringLiteral("Auto"));
}

// One goal control goes through its whole life here, and each block starts from the state the last
// one left, so the order of the blocks matters.
TEST(GoalControlTests, AppearanceTimeLimitAndTheSwitchToAuto)
{
    QTemporaryDir home;
    // The defaults live in a temporary folder, so every run starts without stored values and the
    // first expectations show the built-in ones.
    Defaults defaults(home.filePath("defaults.json"));
    FakeLink link;
    auto info = chatInfo();
    SessionModel model(info, &link, false);
    GoalControlModel goal(&model, &defaults);

    EXPECT_EQ(goal.appearance(), QStringLiteral("off"));
    // With nothing stored the limit is 120 minutes, shown as 120 / 60 = 2h, and it selects the
    // segment at index 3.
    EXPECT_EQ(goal.minutes(), 120);
    EXPECT_EQ(goal.timeText(), QStringLiteral("· 2h"));
    EXPECT_EQ(goal.timeIndex(), 3);
    goal.turnOn();
    EXPECT_TRUE(goal.lit());
    EXPECT_TRUE(goal.showingOptions()); // the options open at once
    EXPECT_EQ(goal.appearance(), QStringLiteral("lit"));
    goal.toggleOptions();
    EXPECT_FALSE(goal.showingOptions());

    // A running goal shows the stop button whatever goal mode says, and stopping sends a cancel.
    info.goal = GoalState{std::nullopt, QStringLiteral("ship it"), GoalPhase::running};
    model.setInfo(info);
    EXPECT_EQ(goal.appearance(), QStringLiteral("running"));
    goal.stop();
    drain();
    EXPECT_EQ(link.methods(), QStringList{"session.cancel"});
    // When the goal completes, the control falls back to goal mode, which is still on from
    // turnOn() above, so it reads "lit" and not "off".
    info.goal->state = GoalPhase::complete;
    model.setInfo(info);
    EXPECT_EQ(goal.appearance(), QStringLiteral("lit"));
    goal.turnOff();
    EXPECT_EQ(goal.appearance(), QStringLiteral("off"));

    // The off button waits while the agent works.
    info.status = SessionStatus::working;
    model.setInfo(info);
    EXPECT_FALSE(goal.offEnabled());

    // Limits set elsewhere show as they are and select no segment.
    goal.setMinutes(90);
    // 90 minutes is not a whole number of hours, so it stays in minutes, while 60 and 120 read as
    // 1h and 2h. The index -1 stands for no matching segment.
    EXPECT_EQ(goal.timeText(), QStringLiteral("· 90m"));
    EXPECT_EQ(goal.timeIndex(), -1);
    goal.setMinutes(60);
    EXPECT_EQ(goal.timeText(), QStringLiteral("· 1h"));
    // The limit is written to the defaults as soon as it is set, with no separate save.
    EXPECT_EQ(defaults.integerValue("goal.minutes"), 60);

    // The switch to Auto: offered while the chat asks, its caption following the switch.
    EXPECT_TRUE(goal.offersAuto());
    // The switch is on until it is turned off: nothing has been stored for it at this point.
    EXPECT_TRUE(goal.switchToAuto());
    EXPECT_EQ(goal.autoCaption(), QStringLiteral("The agent decides what's safe, and asks about the rest."));
    goal.setSwitchToAuto(false);
    EXPECT_EQ(goal.autoCaption(), QStringLiteral("With Ask, the goal pauses at every change until you approve it."));
    EXPECT_EQ(defaults.boolValue("goal.switchToAuto"), false);
    info.permissions = Permissions::full;
    model.setInfo(info);
    // Full access already lets the goal run without pauses, so there is nothing to offer.
    EXPECT_FALSE(goal.offersAuto());

    // The result is the mode to change to before the goal runs, or nothing to leave the mode
    // alone. A chat without a recorded mode counts as Ask and so moves to Auto.
    EXPECT_EQ(GoalChoices::runPermissions(std::nullopt, true), Permissions::autoMode);
    EXPECT_EQ(GoalChoices::runPermissions(Permissions::ask, false), std::nullopt);
    // The switch never lowers full access to Auto, even when it is on.
    EXPECT_EQ(GoalChoices::runPermissions(Permissions::full, true), std::nullopt);
}

// Tone and size follow the exact share of context used, while the text shows a rounded percent, so
// two gauges that both read 50% can look different.
TEST(ContextGaugeTests, RingPercentAndThresholds)
{
    struct Case {
        qint64 used, size;
        int percent;
        double arc;
        ContextGauge::Tone tone;
        bool large;
    };
    using T = ContextGauge::Tone;
    // A size of 0 gives 0 instead of a division by zero, and 300 of 200 is held at 100% and a full
    // arc. The limits are inclusive: exactly 0.5 turns orange and large, exactly 0.8 turns red,
    // and 0.499 is still secondary although it rounds to 50%.
    const Case cases[] = {
        {10, 0, 0, 0, T::secondary, false},          {300, 200, 100, 1, T::red, true},
        {100, 200, 50, 0.5, T::orange, true},        {499, 1000, 50, 0.499, T::secondary, false},
        {496, 1000, 50, 0.496, T::secondary, false}, // 49.6% reads 50% but stays below the thresholds
        {800, 1000, 80, 0.8, T::red, true},          {42250, 200000, 21, 0.21125, T::secondary, false},
        {0, 1000, 0, 0, T::secondary, false},
    };
    for (const Case &c : cases) {
        const ContextGauge gauge{ContextUsage{c.used, c.size}};
        // The used and size numbers are added to each message, since a failure in the loop would
        // not otherwise tell which case it came from.
        EXPECT_EQ(gauge.percent(), c.percent) << c.used << "/" << c.size;
        EXPECT_DOUBLE_EQ(gauge.arc(), c.arc) << c.used << "/" << c.size;
        EXPECT_EQ(gauge.tone(), c.tone) << c.used << "/" << c.size;
        EXPECT_EQ(gauge.isLarge(), c.large) << c.used << "/" << c.size;
    }
    // 42250 / 200000 is 0.21125, which reads 21%, and the token counts are shortened to thousands:
    // 42250 becomes 42k.
    const ContextGauge some{ContextUsage{42250, 200000}};
    EXPECT_EQ(some.tooltip(QString()), QStringLiteral("21% of context used"));
    EXPECT_EQ(some.numbers(QString()), QStringLiteral("42k of 200k tokens"));
    EXPECT_EQ(some.accessibilityLabel(), QStringLiteral("Context 21 percent full"));

    const ContextGauge half{ContextUsage{100, 200}};
    // The daemon must be at least 0.5.8, and an unknown version counts as too old. A new enough
    // daemon is not sufficient: either of the first two flags can rule the offer out, and so can a
    // gauge below the 50% limit, such as the 21% one.
    EXPECT_TRUE(half.offersNewChat(true, false, true, QStringLiteral("0.5.8")));
    EXPECT_FALSE(half.offersNewChat(true, false, true, QStringLiteral("0.5.7")));
    EXPECT_FALSE(half.offersNewChat(true, false, true, std::nullopt));
    EXPECT_FALSE(half.offersNewChat(true, true, true, QStringLiteral("0.6.0")));
    EXPECT_FALSE(half.offersNewChat(false, false, true, QStringLiteral("0.6.0")));
    EXPECT_FALSE(some.offersNewChat(true, false, true, QStringLiteral("0.6.0")));
}

TEST(ContextGaugeTests, TheCostNotePrefersTheEstimate)
{
    // A default-constructed QLocale takes the current default, which is kept here because
    // setDefault changes it for the whole process. The amounts below need a fixed locale for their
    // currency sign and decimal point.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The estimate of 1.234 is shown as $1.23 and the reported cost of 9 is ignored.
    EXPECT_EQ(ContextGauge::costNote(1.234, Cost{9, QStringLiteral("USD")}), QStringLiteral(" · ≈ $1.23 so far, estimated"));
    EXPECT_EQ(ContextGauge::costNote(0, std::nullopt), QStringLiteral(" · $0.00 so far, estimated"));
    // 0.004 would round to $0.00 and look free, so amounts this small get their own wording; a
    // true zero is written without the ≈ sign.
    EXPECT_EQ(ContextGauge::costNote(0.004, std::nullopt), QStringLiteral(" · < $0.01 so far, estimated"));
    // Without an estimate the reported cost is used, and the word "estimated" is dropped.
    EXPECT_EQ(ContextGauge::costNote(std::nullopt, Cost{12.5, QStringLiteral("USD")}), QStringLiteral(" · ≈ $12.50 so far"));
    EXPECT_EQ(ContextGauge::costNote(std::nullopt, std::nullopt), QString());
    // The old default goes back for the tests that follow. The checks above are EXPECTs, which
    // carry on after a failure, so this line is still reached.
    QLocale::setDefault(before);
}

// The chat uses 100 of 200 tokens, exactly the 50% limit, so the hint, the orange tone and the
// offer of a new chat all apply from the start.
TEST(ContextControlTests, CompactSendsOneMessageAndANewChatOpensTheFork)
{
    FakeLink link;
    FakeServer server;
    auto info = chatInfo();
    info.context = ContextUsage{100, 200};
    SessionModel model(info, &link, false);
    model.setIsAttached(true);
    ContextControlModel context(&model, &server);
    QSignalSpy closed(&context, &ContextControlModel::closePopover);

    EXPECT_TRUE(context.present());
    EXPECT_TRUE(context.canCompact()); // claude, before its commands are known
    EXPECT_TRUE(context.offersNewChat());
    EXPECT_TRUE(context.showsHint());
    EXPECT_EQ(context.tone(), QStringLiteral("orange"));

    server.estimate = 1.5;
    // The estimate is fetched by a coroutine, so the numbers include it only after the queue has
    // been drained.
    context.refreshEstimate();
    drain();
    EXPECT_TRUE(context.numbers().endsWith(QStringLiteral("so far, estimated")));

    context.compact();
    drain();
    EXPECT_EQ(closed.count(), 1);
    // Only session.prompt requests are collected, so other traffic on the link does not disturb
    // the count. The text is taken from the first content block.
    QStringList prompts;
    for (const auto &r : link.requests)
        if (r.method == QLatin1String("session.prompt"))
            prompts.append(r.params.value("content").toArray().at(0).toObject().value("text").toString());
    // Compaction has no method of its own: it goes out as an ordinary message whose text is the
    // slash command.
    EXPECT_EQ(prompts, QStringList{"/compact"});

    // A daemon too old to fork offers only Compact.
    server.version = QStringLiteral("0.5.7");
    // No signal announces the new version, so this holds only because the control asks the server
    // again on each call.
    EXPECT_FALSE(context.offersNewChat());

    // An agent that lists commands without "compact" gets no compaction at all.
    model.setCommands({SlashCommand{QStringLiteral("clear")}});
    EXPECT_FALSE(context.canCompact());
}

// The two notes are kept side by side and only one is shown. Closing removes the shown one, so the
// key note reappears once the problem is closed, and a second close empties the line.
TEST(ChoiceNoteTests, AProblemComesBeforeTheKeyNote)
{
    FakeLink link;
    SessionModel model(chatInfo(), &link, false);
    ChoiceNoteModel note(&model);
    EXPECT_EQ(note.kind(), QString());
    model.setKeyNote(KeyNote{QStringLiteral("Now using your OpenAI key."), {}});
    model.setChoiceProblem(QStringLiteral("That model is not available."));
    EXPECT_EQ(note.kind(), QStringLiteral("problem"));
    EXPECT_EQ(note.text(), QStringLiteral("That model is not available."));
    note.close();
    EXPECT_EQ(note.kind(), QStringLiteral("key"));
    EXPECT_EQ(note.symbol(), QStringLiteral("key.fill"));
    note.close();
    EXPECT_EQ(note.kind(), QString());
    EXPECT_TRUE(link.requests.isEmpty()); // closing the note keeps the keys
}

TEST(KeyNoticeTests, ACustomProviderWinsOverTheChatsKey)
{
    // This lookup knows one fingerprint, so the cases below cover both a key with a label and one
    // without.
    const auto label = [](const QString &fp) -> std::optional<QString> {
        if (fp == QLatin1String("sha256:aa"))
            return QStringLiteral("Work key");
        return std::nullopt;
    };
    using Keys = QMap<QString, QString>;
    // A value starting with "plan:" is named by its plan without asking the lookup, and a plan
    // that is not known by name becomes "Your plan".
    EXPECT_EQ(ControlsRowModel::chatKeyLabel(Keys{{"OPENAI_API_KEY", "plan:chatgpt"}}, label), QStringLiteral("ChatGPT plan"));
    EXPECT_EQ(ControlsRowModel::chatKeyLabel(Keys{{"ANTHROPIC_API_KEY", "plan:claude"}}, label), QStringLiteral("Claude plan"));
    EXPECT_EQ(ControlsRowModel::chatKeyLabel(Keys{{"X", "plan:team"}}, label), QStringLiteral("Your plan"));
    EXPECT_EQ(ControlsRowModel::chatKeyLabel(Keys{{"X", "sha256:aa"}}, label), QStringLiteral("Work key"));
    // A fingerprint without a label still gives a text, so the user sees that some other key is in
    // use; only a chat with no keys gives none.
    EXPECT_EQ(ControlsRowModel::chatKeyLabel(Keys{{"X", "sha256:bb"}}, label), QStringLiteral("Other key"));
    EXPECT_FALSE(ControlsRowModel::chatKeyLabel(Keys{}, label));

    FakeLink link;
    FakeServer server;
    auto info = chatInfo();
    info.keys = Keys{{"ANTHROPIC_API_KEY", "sha256:aa"}};
    // The row gets its label through the server's keyLabel(), which reads this table.
    server.labels.insert("sha256:aa", "Work key");
    SessionModel model(info, &link, false);
    ControlsRowModel row(&model, &server);
    EXPECT_EQ(row.keyNotice(), QStringLiteral("Work key"));
    EXPECT_EQ(row.keyNoticeTooltip(), QStringLiteral("This chat's API key"));
    AgentInfo claude = agent("claude");
    claude.provider = AgentProviderInfo{QStringLiteral("llm.example.net")};
    server.agentList = {claude};
    EXPECT_EQ(row.keyNotice(), QStringLiteral("Custom Provider"));
    EXPECT_EQ(row.keyNoticeTooltip(), QStringLiteral("This chat goes through the server's Custom Provider"));
    // An agent the connection does not list: the key decides alone.
    server.agentList = {};
    EXPECT_EQ(row.keyNotice(), QStringLiteral("Work key"));
}

// Needs are checked in a fixed order and only the first unmet one is reported, so several cases
// break more than one thing at once to pin down which wins.
TEST(DraftRequirementTests, TheFirstUnmetNeedWins)
{
    using K = DraftRequirement::Kind;
    using L = ControlsServer::Link;
    // Each case changes a connected server without agents and an idle Claude chat. An empty kind
    // means that the draft can start.
    struct Case {
        const char *what;
        std::function<void(FakeServer &, SessionInfo &)> set;
        std::optional<K> kind;
        QString text;
    };
    // This builds a setter for an agent that is installed but not ready, reads one key variable
    // and offers a plan. The change runs last, so a case can override any of it.
    const auto withAgent = [](std::function<void(AgentInfo &)> change) {
        return [change](FakeServer &s, SessionInfo &) {
            AgentInfo a = agent("claude", true, false);
            a.keys = QStringList{QStringLiteral("ANTHROPIC_API_KEY")};
            a.plan = AgentPlan{QStringLiteral("claude"), QStringLiteral("Claude plan")};
            change(a);
            s.agentList = {a};
        };
    };
    const Case cases[] = {
        {"ready", [](FakeServer &s, SessionInfo &) { s.agentList = {agent("claude")}; }, std::nullopt, {}},
        {"windows outranks all",
         [](FakeServer &s, SessionInfo &) {
             // All three obstacles are set together, yet only the unsupported system is reported,
             // and the failure leaves no text.
             s.windows = true;
             s.off = true;
             s.state = L::failed;
         },
         K::unsupported,
         {}},
        {"ai off",
         [](FakeServer &s, SessionInfo &) {
             // The link is idle as well, which alone would read as connecting, so this shows that
             // AI being off is looked at before the link.
             s.off = true;
             s.state = L::idle;
         },
         K::aiOff,
         {}},
        {"idle", [](FakeServer &s, SessionInfo &) { s.state = L::idle; }, K::connecting, {}},
        {"no daemon", [](FakeServer &s, SessionInfo &) { s.state = L::noDaemon; }, K::setUp, {}},
        {"failed",
         [](FakeServer &s, SessionInfo &) {
             s.state = L::failed;
             s.failure = "Refused.";
         },
         K::unreachable, "Refused."},
        {"failed, retrying",
         [](FakeServer &s, SessionInfo &) {
             // A failure that is being retried counts as connecting, so the user is not asked to
             // act on it. Waiting for an unlock, in the next case, is treated the same way.
             s.state = L::failed;
             s.reconnect = true;
         },
         K::connecting,
         {}},
        {"failed, locked",
         [](FakeServer &s, SessionInfo &) {
             s.state = L::failed;
             s.unlockWait = true;
         },
         K::connecting,
         {}},
        {"agent not listed",
         [](FakeServer &s, SessionInfo &i) {
             s.agentList = {agent("codex")};
             i.agent.clear();
         },
         K::setUp,
         {}},
        {"not installed", [](FakeServer &s, SessionInfo &) { s.agentList = {agent("claude", false)}; }, K::setUp, {}},
        {"no credential, plan", withAgent([](AgentInfo &) {}), K::credential, {}},
        {"signed-out plan chosen",
         [&](FakeServer &s, SessionInfo &i) {
             // The setter that withAgent returns is called on the spot, and the chat's key choice
             // is added after it.
             withAgent([](AgentInfo &) {})(s, i);
             i.keys = QMap<QString, QString>{{"ANTHROPIC_API_KEY", "plan:claude"}};
         },
         K::credential,
         {}},
        {"signed-in plan chosen",
         [&](FakeServer &s, SessionInfo &i) {
             withAgent([](AgentInfo &a) {
                 a.plan->signedIn = true;
                 // The agent is still not ready and its credential is "missing", but a chosen plan
                 // that is signed in is enough.
                 a.credential = QStringLiteral("missing");
             })(s, i);
             i.keys = QMap<QString, QString>{{"ANTHROPIC_API_KEY", "plan:claude"}};
         },
         std::nullopt,
         {}},
        {"a key chosen",
         [&](FakeServer &s, SessionInfo &i) {
             // Choosing a key for a variable the agent reads meets the need even though the agent
             // reports that it is not ready.
             withAgent([](AgentInfo &) {})(s, i);
             i.keys = QMap<QString, QString>{{"ANTHROPIC_API_KEY", "sha256:aa"}};
         },
         std::nullopt,
         {}},
        {"a key the agent does not read",
         [&](FakeServer &s, SessionInfo &i) {
             // The agent lists only ANTHROPIC_API_KEY, so a key chosen for another variable does
             // not count.
             withAgent([](AgentInfo &) {})(s, i);
             i.keys = QMap<QString, QString>{{"OPENAI_API_KEY", "sha256:aa"}};
         },
         K::credential,
         {}},
        {"custom provider", withAgent([](AgentInfo &a) {
             // With a custom provider the need is notReady and not credential, although no key is
             // chosen. The agent's reason becomes the text; without one, a sentence is made from
             // the agent's name.
             a.provider = AgentProviderInfo{"h"};
             a.reason = "Provider down.";
         }),
         K::notReady, "Provider down."},
        {"custom provider, no reason", withAgent([](AgentInfo &a) { a.provider = AgentProviderInfo{"h"}; }), K::notReady,
         "Claude isn't ready on this server."},
    };
    for (const Case &c : cases) {
        // Server and chat are built anew for each case, so nothing set by one case reaches the
        // next.
        FakeServer server;
        SessionInfo info = chatInfo();
        c.set(server, info);
        const auto found = DraftRequirement::check(server, true, info);
        // Both sides must agree on whether there is a need before the kinds are compared, since
        // c.kind is dereferenced below. A failure here ends the test, leaving later cases
        // unchecked.
        ASSERT_EQ(found.has_value(), c.kind.has_value()) << c.what;
        if (found) {
            EXPECT_EQ(found->kind, *c.kind) << c.what;
            EXPECT_EQ(found->text, c.text) << c.what;
        }
        EXPECT_FALSE(DraftRequirement::check(server, false, info)) << c.what; // a created chat needs nothing
    }
    FakeServer plain;
    plain.agentList = {};
    SessionInfo info = chatInfo();
    const auto missing = DraftRequirement::check(plain, true, info);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind, K::setUp);
}

// The banner's words, button and action all come from the same need, read afresh after each change
// to the server, and act() does whatever the button currently says.
TEST(DraftRequirementTests, TheBannerWordsAndActsOnTheNeed)
{
    FakeLink link;
    FakeServer server;
    SessionModel draft(&link, std::nullopt);
    DraftModel model(&draft, &server);
    QSignalSpy setUp(&model, &DraftModel::setUpRequested);

    server.state = ControlsServer::Link::failed;
    server.failure = QStringLiteral("The server refused the connection.");
    EXPECT_EQ(model.requirement(), QStringLiteral("unreachable"));
    EXPECT_EQ(model.message(), server.failure);
    EXPECT_EQ(model.button(), QStringLiteral("Try Again"));
    model.act();
    EXPECT_EQ(server.retries, 1);
    // The need is still "unreachable"; only the button and its action change, from trying again to
    // logging in.
    server.login = true;
    EXPECT_EQ(model.button(), QStringLiteral("Log In…"));
    model.act();
    EXPECT_EQ(server.logIns, 1);

    // The link is still failed and a login is still wanted, but AI being off comes first.
    server.off = true;
    EXPECT_EQ(model.message(), QStringLiteral("AI is off on box: Vantle only uses SSH and file transfer there."));
    EXPECT_EQ(model.button(), QStringLiteral("Turn On AI…"));
    EXPECT_EQ(model.symbol(), QStringLiteral("lock.shield"));
    model.act();
    EXPECT_EQ(server.aiTurns, 1);

    server.off = false;
    server.state = ControlsServer::Link::connecting;
    EXPECT_EQ(model.message(), QStringLiteral("Connecting to box…"));
    // There is nothing for the user to do while connecting, so the button has no text.
    EXPECT_EQ(model.button(), QString());

    server.state = ControlsServer::Link::noDaemon;
    EXPECT_EQ(model.message(), QStringLiteral("Set up agents on box"));
    model.act();
    // Setting up is announced by a signal, unlike the earlier actions, which call the server
    // directly.
    EXPECT_EQ(setUp.count(), 1);
    EXPECT_TRUE(model.showsBanner());
    server.name.reset(); // the banner needs the server's record
    EXPECT_FALSE(model.showsBanner());

    EXPECT_EQ(DraftModel::folderLabel(QString()), QStringLiteral("Home folder"));
    EXPECT_EQ(DraftModel::folderLabel(QStringLiteral("/srv")), QStringLiteral("/srv"));
    // The preview is the trimmed text. Text made only of blanks gives none, and neither does any
    // text when the flag is true.
    EXPECT_EQ(DraftModel::preview(QStringLiteral("  fix it \n"), false), QStringLiteral("fix it"));
    EXPECT_FALSE(DraftModel::preview(QStringLiteral(" \n "), false));
    EXPECT_FALSE(DraftModel::preview(QStringLiteral("fix it"), true));
}

} // namespace
