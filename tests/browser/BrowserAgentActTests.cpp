// The agent's acts in a page on the manual clock, with fake tabs: when the person is asked first
// (ask policy, consequential labels, payment fields, sensitive sites, hosts released in a tab),
// how each answer ends the act, real clicks and typing with their fallbacks into the page, the
// waits, pacing and redirects of navigation, drive carried to a new site, and screenshots.

#include "BrowserAgentFixture.h"

#include <QJsonArray>
#include <string_view>

using namespace agent_test_fixture;

namespace {

using Policy = AgentAccess::AskPolicy;

// Starts each test with chat c1 allowed to drive on a.example and a page whose answers let a plain
// act succeed; a test then replaces just the answers it is about. page->answers holds the fake
// page's reply for each request, page->calls the requests it got, and page->input the real events
// sent to it.
class BrowserAgentActTest : public BrowserAgentTest {
protected:
    void SetUp() override
    {
        BrowserAgentTest::SetUp();
        agent.access().setAccess(Access::drive, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
        // An element in the middle of the view that holds still.
        page->answers.insert(QStringLiteral("rect"),
                             json(R"({"x":40,"y":20,"width":20,"height":10,"viewWidth":800,"viewHeight":600})"));
        // "Save" is a label that asks nothing unless the policy is to ask each time, so a click
        // goes straight through by default.
        page->answers.insert(QStringLiteral("describe"), json(R"({"name":"Save","role":"button"})"));
        page->answers.insert(QStringLiteral("watch"), json(R"({"ok":true})"));
        // A page that reports a change gives the plain answer; reporting none adds "changed" and a
        // note to it.
        page->answers.insert(QStringLiteral("changes"), json(R"({"changed":true})"));
        page->answers.insert(QStringLiteral("type"), json(R"({"ok":true})"));
        page->answers.insert(QStringLiteral("scroll"), json(R"({"ok":true,"x":0,"y":300})"));
        page->answers.insert(QStringLiteral("settle"), json(R"({"ok":true})"));
    }
    // Builds the full answer expected of an act: its own fields plus the tab's address and title
    // at the end. Whole objects are compared, so a field too many fails as well as one too few.
    QJsonObject done(const char *extra = "{}", const char *address = "https://a.example/start") const
    {
        QJsonObject out = json(extra);
        out.insert(QStringLiteral("url"), QString::fromUtf8(address));
        out.insert(QStringLiteral("title"), QStringLiteral("A page"));
        return out;
    }
};

} // namespace

// Runs one request per case and checks first whether it asks, then what the question says, and
// last that the allowed act succeeds and waits for the page to settle in the right way.
TEST_F(BrowserAgentActTest, WhetherThePersonIsAskedFollowsThePolicyAndWhatTheActTouches)
{
    // Cases that don't ask leave out the members after "asks". These are then empty or null and
    // are not read, because the loop looks at them only when a question is expected.
    struct Case {
        Policy policy;
        const char *op;
        const char *args;
        const char *element;
        bool asks;
        std::optional<QString> why;
        QStringList reasons;
        bool onlyHere;
        bool money;
        const char *words;
    };
    // The cases also show how the parts of a question differ. "Pay now" counts as money by its
    // label alone and can be released for the host; the card field counts as money too but can't
    // be released. Questions that come from the policy, a new site or a submitted form give no
    // reasons and offer no release.
    const Case cases[] = {
        // A consequential label asks whatever the policy.
        {Policy::never,
         "click",
         R"({"ref":"e1"})",
         R"({"name":"Pay now","role":"button"})",
         true,
         "a button that acts",
         {"label"},
         true,
         true,
         "Chat c1 wants to click “Pay now”"},
        {Policy::never, "click", R"({"ref":"e1"})", R"({"name":"Save","role":"button"})", false},
        // A click that sends a form with a card field asks, and never offers to stop asking.
        {Policy::never,
         "click",
         R"({"ref":"e1"})",
         R"({"name":"Go","submits":true,"formFields":[{"name":"card"}]})",
         true,
         "a payment form",
         {"payment_field"},
         false,
         true,
         "Chat c1 wants to click “Go”"},
        {Policy::every, "scroll", R"({"by":300})", nullptr, false},
        {Policy::every, "wait", R"({})", nullptr, false},
        {Policy::every,
         "describe",
         R"({"ref":"e1"})",
         nullptr,
         true,
         std::nullopt,
         {},
         false,
         false,
         "Chat c1 wants to describe"},
        {Policy::every, "back", R"({})", nullptr, true, std::nullopt, {}, false, false, "Chat c1 wants to go back"},
        {Policy::important, "navigate", R"({"url":"https://a.example/other"})", nullptr, false},
        {Policy::important,
         "navigate",
         R"({"url":"https://b.example/"})",
         nullptr,
         true,
         "a new site",
         {},
         false,
         false,
         "Chat c1 wants to go to https://b.example/"},
        {Policy::important,
         "type",
         R"({"ref":"e1","text":"hi","submit":true})",
         R"({"name":"Search"})",
         true,
         "submitting a form",
         {},
         false,
         false,
         "Chat c1 wants to type into “Search” and send it"},
        {Policy::important, "type", R"({"ref":"e1","text":"hi"})", R"({"name":"Search"})", false},
    };
    // The chat may already drive on b.example, so the question in that navigate case comes from
    // moving to another site and not from missing access.
    agent.access().setAccess(Access::drive, url("https://b.example/"), QStringLiteral("c1"), std::nullopt, false);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.args);
        // The navigate and back cases can leave the tab on another page, so each round begins at
        // the same address again.
        host.go(*page, url("https://a.example/start"));
        agent.access().setAskPolicy(c.policy, QStringLiteral("c1"));
        // The click and type cases all bring an element, because a null description would raise a
        // question of its own and hide the rule being tested.
        page->answers.insert(QStringLiteral("describe"), c.element ? QJsonValue(json(c.element)) : QJsonValue());
        advance(3); // past the navigation pacing
        page->calls.clear();
        const Result r = request(QString::fromUtf8(c.op), json(c.args), QStringLiteral("r") + QString::number(++n));
        ASSERT_EQ(agent.approvals().contains(pageID), c.asks);
        if (c.asks) {
            const BrowserAgent::Approval approval = agent.approvals().value(pageID);
            EXPECT_EQ(approval.op, QString::fromUtf8(c.op));
            EXPECT_EQ(approval.words, QString::fromUtf8(c.words));
            EXPECT_EQ(approval.why, c.why);
            QStringList reasons;
            for (const auto reason : approval.reasons)
                reasons << Consequence::reasonName(reason);
            EXPECT_EQ(reasons, c.reasons);
            // onlyHere is a callback, and an empty one means that the question offers no release.
            // Here its presence is tested without calling it, since a call would answer the
            // question.
            EXPECT_EQ(bool(approval.onlyHere), c.onlyHere);
            EXPECT_EQ(approval.money, c.money);
            EXPECT_EQ(approval.site, QStringLiteral("a.example"));
            EXPECT_FALSE(approval.opens);
            // While it waits, nothing happens in the page.
            EXPECT_TRUE(page->input.isEmpty());
            answerApproval(true);
        }
        // The manual clock has to move for the act to finish, whether or not it was asked about.
        advance(1);
        ASSERT_TRUE(r->has_value());
        EXPECT_TRUE(std::holds_alternative<QJsonObject>(**r)) << refusal(r)->message.toStdString();
        // The page's quiet after an act counts from the act; after describing or waiting, from
        // the page's last change.
        const bool acted = std::string_view(c.op) != "describe" && std::string_view(c.op) != "wait";
        EXPECT_TRUE(page->calls.contains(acted ? QStringLiteral(R"(settle {"act":true})") : QStringLiteral("settle {}")))
            << page->calls.join('\n').toStdString();
        // The events of this act are cleared so that the next case can require an empty list while
        // its question waits.
        page->input.clear();
    }
}

// A request with wrong arguments must end before the element is described and before the person is
// asked. The checks therefore look for three things that must be absent: an approval, a call to
// the page and a real event.
TEST_F(BrowserAgentActTest, ArgumentsOfAnotherShapeAreRefusedBeforeAnyRuleReachesThePage)
{
    // A "Pay now" button asks under every policy when named by a text ref; no other shape of the
    // same request may get past the rules.
    page->answers.insert(QStringLiteral("describe"), json(R"({"name":"Pay now","role":"button"})"));
    // The messages name the tool and the argument, so the agent can correct its request. "rect" is
    // a request Vantle itself sends to the page when it clicks, and the last case shows that the
    // agent can't send it directly.
    const struct {
        const char *op;
        const char *args;
        const char *message;
    } cases[] = {
        {"click", R"({"ref":["e1"]})", "browser_click's \"ref\" must be a text."},
        {"click", R"({"ref":{"0":"e1"}})", "browser_click's \"ref\" must be a text."},
        {"click", R"({"ref":1})", "browser_click's \"ref\" must be a text."},
        {"click", R"({})", "browser_click needs \"ref\"."},
        {"click", R"({"ref":"e1","force":true})", "browser_click takes no argument \"force\"."},
        {"type", R"({"ref":"e1","text":"4242","submit":"yes"})", "browser_type's \"submit\" must be true or false."},
        {"type", R"({"ref":"e1","text":4242})", "browser_type's \"text\" must be a text."},
        {"select", R"({"ref":"e1"})", "browser_select needs \"value\"."},
        {"navigate", R"({"url":["https://b.example/"]})", "browser_navigate's \"url\" must be a text."},
        {"scroll", R"({"by":"300"})", "browser_scroll's \"by\" must be a number."},
        {"wait", R"({"text":42})", "browser_wait's \"text\" must be a text."},
        {"rect", R"({"ref":"e1"})", "Vantle's browser has no request \"rect\"."},
    };
    int n = 0;
    // The refusal must not depend on the policy, so the whole table runs under two of them.
    for (const Policy policy : {Policy::never, Policy::important}) {
        agent.access().setAskPolicy(policy, QStringLiteral("c1"));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.op) + " " + c.args);
            // Emptied before each request, so that the check below would catch even a single
            // describe.
            page->calls.clear();
            const Result r = request(QString::fromUtf8(c.op), json(c.args), QStringLiteral("r") + QString::number(++n));
            // The refusal is there without the clock moving.
            ASSERT_TRUE(r->has_value());
            ASSERT_TRUE(refusal(r));
            EXPECT_EQ(refusal(r)->message, QString::fromUtf8(c.message));
            EXPECT_TRUE(agent.approvals().isEmpty());
            EXPECT_TRUE(page->calls.isEmpty()) << page->calls.join('\n').toStdString();
            EXPECT_TRUE(page->input.isEmpty());
        }
    }
    // Left-out optional arguments may come as null.
    const Result r = request(QStringLiteral("scroll"), json(R"({"by":300,"to":null,"tab":null})"), QStringLiteral("r-null"));
    // The scroll is a valid request and runs like any other, so it needs time on the clock, unlike
    // the refusals above.
    advance(1);
    ASSERT_TRUE(r->has_value());
    EXPECT_FALSE(refusal(r));
}

// Tries a null, a text and a list as the description. The text "Save" is the telling one: it looks
// like a harmless label, but it isn't an element record and so may not count as one.
TEST_F(BrowserAgentActTest, AnElementThePageWillNotDescribeAsksWhateverThePolicyOrRelease)
{
    // A page whose script answers the description with something else than an element record.
    for (const QJsonValue &answer : {QJsonValue(), QJsonValue(QStringLiteral("Save")), QJsonValue(QJsonArray{1})}) {
        page->answers.insert(QStringLiteral("describe"), answer);
        // Under this policy an ordinary click isn't asked about, so the question can come from
        // nothing but the failed description.
        agent.access().setAskPolicy(Policy::never, QStringLiteral("c1"));
        page->input.clear();
        const Result r = request(QStringLiteral("click"), json(R"({"ref":"e1"})"));
        ASSERT_TRUE(agent.approvals().contains(pageID));
        const BrowserAgent::Approval approval = agent.approvals().value(pageID);
        EXPECT_EQ(approval.why, QStringLiteral("an element Vantle couldn't describe"));
        // Not released for the site: the next such element asks again.
        EXPECT_FALSE(approval.onlyHere);
        EXPECT_TRUE(page->input.isEmpty());
        // Answering no ends the click as denied, and the page must still have had no event.
        answerApproval(false);
        advance(1);
        ASSERT_TRUE(r->has_value());
        ASSERT_TRUE(refusal(r));
        EXPECT_EQ(refusal(r)->kind, AgentRefusal::Kind::denied);
        EXPECT_TRUE(page->input.isEmpty());
        advance(3);
    }
}

// One release is followed by four more clicks: two on the same host in the same tab, one on a
// payment form there, and one in a second tab. Just the first two go through without a question.
TEST_F(BrowserAgentActTest, AHostReleasedInATabAsksNoMoreThereExceptForPayments)
{
    agent.access().setAskPolicy(Policy::every, QStringLiteral("c1"));
    page->answers.insert(QStringLiteral("describe"), json(R"({"name":"Pay now","role":"button"})"));
    const Result first = request(QStringLiteral("click"), json(R"({"ref":"e1"})"));
    ASSERT_TRUE(agent.approvals().value(pageID).onlyHere);
    // Calling onlyHere does two things: it allows the waiting click, which then finishes without
    // answerApproval, and it releases the host in this tab for the later ones.
    agent.approvals().value(pageID).onlyHere();
    advance(1);
    EXPECT_EQ(result(first), done(R"({"ok":true,"real":true})"));

    // The same host in the same tab: neither the label nor the policy asks now.
    for (const char *element : {R"({"name":"Pay now"})", R"({"name":"Save"})"}) {
        page->answers.insert(QStringLiteral("describe"), json(element));
        const Result again = request(QStringLiteral("click"), json(R"({"ref":"e1"})"), QStringLiteral("r2"));
        EXPECT_FALSE(agent.approvals().contains(pageID)) << element;
        advance(1);
        EXPECT_TRUE(again->has_value());
    }
    // A payment field asks every time.
    page->answers.insert(QStringLiteral("describe"),
                         json(R"({"name":"Go","submits":true,"formFields":[{"autocomplete":"cc-number"}]})"));
    // The card field is known by its autocomplete value here, whereas the policy test above used
    // the field's name.
    const Result payment = request(QStringLiteral("click"), json(R"({"ref":"e1"})"), QStringLiteral("r3"));
    ASSERT_TRUE(agent.approvals().contains(pageID));
    // The host is already released in this tab, yet the question comes and offers no release.
    EXPECT_FALSE(agent.approvals().value(pageID).onlyHere);
    answerApproval(false);
    EXPECT_EQ(refusal(payment), refused(Kind::denied, "The person didn't allow it."));

    // Another tab on the same host asks again.
    FakeAgentTab &other = host.addWeb(server, QStringLiteral("c1"), url("https://a.example/b"), QStringLiteral("t2"));
    // The new tab copies the first page's answers, which by now describe the payment form, so the
    // description is replaced to test the label alone.
    other.answers = page->answers;
    other.answers.insert(QStringLiteral("describe"), json(R"({"name":"Pay now"})"));
    const Result there = request(QStringLiteral("click"), json(R"({"ref":"e1","tab":"t2"})"), QStringLiteral("r4"));
    EXPECT_TRUE(agent.approvals().contains(host.idOf(other)));
    // Stopping this tab ends the question that waits there; the refusal reaches the request once
    // the pending events have run.
    agent.stop(host.idOf(other));
    testing_support::drainEvents();
    EXPECT_EQ(refusal(there), refused(Kind::stopped, "The person pressed Stop."));
}

// Each ending gives the agent its own kind of refusal and its own words, so it can tell a person's
// no from a stop, a cancelled request and a question that was replaced.
TEST_F(BrowserAgentActTest, EachWayAnApprovalEndsReachesTheAgent)
{
    page->answers.insert(QStringLiteral("describe"), json(R"({"name":"Pay now"})"));
    // Each entry pairs a way to end the question with the refusal it must give. The request's id
    // is passed in because cancel needs it; the other endings work on the tab.
    const std::pair<std::function<void(const QString &request)>, AgentRefusal> ends[] = {
        {[&](const QString &) { answerApproval(false); }, refused(Kind::denied, "The person didn't allow it.")},
        {[&](const QString &) { agent.stop(pageID); }, refused(Kind::stopped, "The person pressed Stop.")},
        {[&](const QString &id) { agent.cancel(server, id); }, refused(Kind::failed, "Cancelled before it was allowed.")},
        // A newer question in the tab, here a download the page started.
        {[&](const QString &) {
             // A tab holds one question at a time. The download asks from a task of its own, so
             // its question takes the place of the click's, and the click ends as failed because
             // nobody answered it.
             startTask("a download", [this](TaskHandle) -> QCoro::Task<void> {
                 co_await agent.allowsDownload(QStringLiteral("f.zip"), url("https://a.example/f.zip"), *host.item(pageID));
             });
         },
         refused(Kind::failed, "The person was asked something newer in this tab, in place of this. It wasn't answered.")},
    };
    int n = 0;
    for (const auto &[end, expected] : ends) {
        SCOPED_TRACE(expected.message.toStdString());
        // Drive is granted again in each round, so that whatever an earlier ending did to the
        // chat's access can't change the next.
        agent.access().setAccess(Access::drive, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
        const QString id = QStringLiteral("r") + QString::number(++n);
        const Result r = request(QStringLiteral("click"), json(R"({"ref":"e1"})"), id);
        ASSERT_TRUE(agent.approvals().contains(pageID));
        end(id);
        advance(0.5);
        EXPECT_EQ(refusal(r), expected);
        // However the question ended, the click was never made.
        EXPECT_TRUE(page->input.isEmpty());
        // In the download round the newer question is still open and is ended here by its id. In
        // the other rounds nothing waits, and value() gives a default approval.
        agent.endAsk(agent.approvals().value(pageID).id);
    }
    EXPECT_EQ(logLines().first(), QStringLiteral("click: Click “Pay now” (not allowed)"));
    // A tab that closes can no longer answer.
    agent.access().setAccess(Access::drive, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
    const Result closed = request(QStringLiteral("click"), json(R"({"ref":"e1"})"), QStringLiteral("r8"));
    ASSERT_TRUE(agent.approvals().contains(pageID));
    // Closing the tab counts as a no: the agent gets the same refusal as when the person answers
    // that way.
    host.close(pageID);
    advance(0.5);
    EXPECT_EQ(refusal(closed), refused(Kind::denied, "The person didn't allow it."));

    // Refused before anything is asked, and nothing logged: typing into a field that refuses it,
    // going nowhere.
    page = &host.addWeb(server, QStringLiteral("c1"), url("https://a.example/start"));
    page->answers.insert(QStringLiteral("describe"), json(R"({"name":"Secret","inputType":"pw"})"));
    // The old tab is closed, so page and pageID have to move to the new one together; otherwise
    // the checks below would look at two different tabs.
    pageID = host.idOf(*page);
    agent.access().setAccess(Access::drive, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
    // The description alone is enough to refuse the typing, so neither a question nor an event
    // comes first.
    EXPECT_EQ(refusal(request(QStringLiteral("type"), json(R"({"ref":"e1","text":"x"})"), QStringLiteral("r9"))),
              refused(Kind::failed, "No."));
    EXPECT_EQ(refusal(request(QStringLiteral("navigate"), json(R"({"url":"file:///etc/passwd"})"), QStringLiteral("r10"))),
              refused(Kind::failed, "Vantle's browser doesn't open file:///etc/passwd."));
    EXPECT_TRUE(agent.approvals().isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(page->input.isEmpty());
}

// Starts with a click that can be sent as a real event, then takes away one condition at a time so
// that the click has to be made inside the page, and ends with an error thrown there.
TEST_F(BrowserAgentActTest, ClicksAreRealWhereTheElementCanBeHitAndInThePageElsewhere)
{
    const Result real = request(QStringLiteral("click"), json(R"({"ref":"e1","tab":"n1"})"));
    advance(1);
    EXPECT_EQ(result(real), done(R"({"ok":true,"real":true})"));
    // The click goes to the middle of the element's rectangle: 40 + 20 / 2 = 50 across and 20 + 10
    // / 2 = 25 down. As fractions of the 800 by 600 view, the pointer is then at 0.0625 and about
    // 0.042.
    EXPECT_EQ(page->input, QStringList{"click 50,25"});
    // The pointer went to the element's centre, as fractions of the view.
    EXPECT_EQ(agent.pointers().value(pageID), QPointF(50.0 / 800, 25.0 / 600));
    EXPECT_EQ(logLines().last(), QStringLiteral("click: Click “Save” (done)"));
    EXPECT_EQ(agent.driving().value(pageID).doing, QStringLiteral("Clicking “Save”"));
    // The note of what the agent is doing outlasts the act: it is still there one second after the
    // click was asked for and has gone six seconds later.
    advance(6);
    EXPECT_FALSE(agent.driving().contains(pageID));

    // Not in a window, or of no size: the page's own click, and the page saying nothing changed.
    page->answers.insert(QStringLiteral("changes"), json(R"({"changed":false})"));
    // The first round takes the tab out of the window but leaves its rectangle good; the second
    // puts it back in the window and gives no rectangle. Either one alone is enough to fall back
    // to the page's own click.
    for (const bool inWindow : {false, true}) {
        page->inWindow = inWindow;
        // The first round puts the present answer back unchanged; the second replaces it with
        // null.
        page->answers.insert(QStringLiteral("rect"), inWindow ? QJsonValue() : page->answers.value(QStringLiteral("rect")));
        page->calls.clear();
        const Result inPage = request(QStringLiteral("click"), json(R"({"ref":"e1","tab":"n1"})"), QStringLiteral("r2"));
        advance(1);
        EXPECT_EQ(result(inPage), done(R"({"ok":true,"changed":false,"note":"Done, but the page didn't change."})"));
        // The page is sent the ref alone: "tab" chose which page gets the call and isn't passed
        // on.
        EXPECT_TRUE(page->calls.contains(QStringLiteral(R"(click {"ref":"e1"})"))) << page->calls.join('\n').toStdString();
    }
    // The list still holds just the click from the start of the test, so neither fallback also
    // sent a real event.
    EXPECT_EQ(page->input, QStringList{"click 50,25"});

    // A click that fails in the page is logged as failed and its error reaches the agent.
    page->onCall = [](const QString &op) {
        // Only the click itself fails, so the element can still be described and the log can name
        // it. The rectangle is still null from the loop above, which is what sends this click into
        // the page.
        if (op == QLatin1String("click"))
            throw AgentRefusal(AgentRefusal::Kind::failed, QStringLiteral("No element e1 on this page now: read it again."));
    };
    EXPECT_EQ(refusal(request(QStringLiteral("click"), json(R"({"ref":"e1"})"), QStringLiteral("r3"))),
              refused(Kind::failed, "No element e1 on this page now: read it again."));
    EXPECT_EQ(logLines().last(), QStringLiteral("click: Click “Save” (failed)"));
}

// Real typing presses on the field, selects what is there, inserts the text and then reads the
// value back before it goes further. In each case the last event gives the keyboard back, also
// when the text didn't show.
TEST_F(BrowserAgentActTest, RealTypingChecksTheFieldBeforeSendingAndFallsBackToThePage)
{
    page->answers.insert(QStringLiteral("describe"), json(R"({"name":"Search","role":"textbox"})"));
    page->answers.insert(QStringLiteral("focus"), json(R"({"ok":true,"had":true})"));
    struct Case {
        const char *args;
        const char *value; // what the field shows after typing
        QStringList input;
        bool inPage;
        const char *answer;
    };
    // The first case shows how loose the check is: "  Hello " counts as shown in "hello world",
    // though letter case, outer spaces and the rest of the value differ. "ho" doesn't show "hi",
    // so that text is typed again in the page. For an empty text, a backspace removes the
    // selection, because inserting nothing would leave the old text there.
    const Case cases[] = {
        {R"({"ref":"e1","text":"  Hello "})",
         "hello world",
         {"press 50,25", "select all", "insert   Hello ", "keyboard back"},
         false,
         R"({"ok":true,"real":true})"},
        {R"({"ref":"e1","text":"hi","submit":true})",
         "hi",
         {"press 50,25", "select all", "insert hi", "key \r", "keyboard back"},
         false,
         R"({"ok":true,"real":true})"},
        // Text that didn't show is never sent: the page types it again, and says what it shows.
        {R"({"ref":"e1","text":"hi","submit":true})",
         "",
         {"press 50,25", "select all", "insert hi", "keyboard back"},
         true,
         R"({"ok":true,"typed":false,"note":"Typed, but the field is still empty."})"},
        {R"({"ref":"e1","text":"hi"})",
         "ho",
         {"press 50,25", "select all", "insert hi", "keyboard back"},
         true,
         R"({"ok":true,"typed":false,"note":"Typed, but the field doesn't show it."})"},
        // Typing nothing clears the field.
        {R"({"ref":"e1","text":""})",
         "",
         {"press 50,25", "select all", "key \b", "keyboard back"},
         false,
         R"({"ok":true,"real":true})"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        page->input.clear();
        page->calls.clear();
        // The fake field doesn't react to typing, so the value it will show is set before the
        // request.
        page->answers.insert(QStringLiteral("value"), QJsonObject{{"value", QString::fromUtf8(c.value)}});
        const Result r = request(QStringLiteral("type"), json(c.args), QStringLiteral("r") + QString::number(++n));
        // The two cases with "submit" ask first under the default policy; the others don't, so the
        // answer is given only when a question waits.
        if (agent.approvals().contains(pageID))
            answerApproval(true);
        advance(1);
        EXPECT_EQ(result(r), done(c.answer));
        EXPECT_EQ(page->input, c.input);
        // Calls are recorded as the request's name, a space and its arguments, so this prefix
        // matches typing in the page and nothing longer that begins alike.
        const bool typedInPage = std::any_of(page->calls.cbegin(), page->calls.cend(),
                                             [](const QString &call) { return call.startsWith("type "); });
        EXPECT_EQ(typedInPage, c.inPage);
    }

    // A field the page refuses to type into fails at the measuring step, before any event.
    page->input.clear();
    // The description still succeeds and names the field; the error comes from measuring it, which
    // is done before the press.
    page->onCall = [](const QString &op) {
        if (op == QLatin1String("rect"))
            throw AgentRefusal(AgentRefusal::Kind::failed, QStringLiteral("Not that field."));
    };
    EXPECT_EQ(refusal(request(QStringLiteral("type"), json(R"({"ref":"e1","text":"x"})"), QStringLiteral("r9"))),
              refused(Kind::failed, "Not that field."));
    EXPECT_TRUE(page->input.isEmpty());
}

// Covers waits for a time, for a text and for a settled page. The manual clock makes the limits
// exact: the test checks that a wait is still running half a second before its end.
TEST_F(BrowserAgentActTest, WaitsTakeTheirTimeOnTheClockAndEndAtStop)
{
    page->answers.insert(QStringLiteral("contains"), json(R"({"found":false})"));
    struct Case {
        const char *args;
        double seconds; // how long the wait takes
        const char *answer;
    };
    // A wait is held between 0 and 30 seconds: 45000 ms ends after 30, and -5 ms ends at once like
    // a wait without arguments. A text that never shows also takes the full 30 seconds and answers
    // "found": false, which is a result and not a refusal.
    const Case cases[] = {
        {R"({"ms":45000})", 30, R"({"ok":true})"},
        {R"({"ms":-5})", 0, R"({"ok":true})"},
        {R"({})", 0, R"({"ok":true})"},
        {R"({"text":"Ready"})", 30, R"({"ok":true,"found":false})"},
        {R"({"settled":true})", 0, R"({"ok":true,"settled":true})"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = request(QStringLiteral("wait"), json(c.args), QStringLiteral("r") + QString::number(++n));
        // For a wait of 30 seconds the clock goes to 29.5, where no answer may exist yet, and the
        // next half second reaches the end. A wait of no length skips this part and is checked
        // after the same half second.
        if (c.seconds > 0) {
            advance(c.seconds - 0.5);
            EXPECT_FALSE(r->has_value());
        }
        advance(0.5);
        EXPECT_EQ(result(r), done(c.answer));
    }

    // A text that shows after two seconds is found at the next look.
    const Result later = request(QStringLiteral("wait"), json(R"({"text":"Ready"})"), QStringLiteral("r10"));
    advance(2);
    page->answers.insert(QStringLiteral("contains"), json(R"({"found":true})"));
    // The text is on the page by now, but the wait hasn't looked again yet.
    EXPECT_FALSE(later->has_value());
    // The looks come often enough that a quarter of a second reaches the next one.
    time.clock.advanceSeconds(0.25);
    testing_support::drainEvents();
    EXPECT_EQ(result(later), done(R"({"ok":true,"found":true})"));

    // Stop ends a wait for a text at the next look.
    page->answers.insert(QStringLiteral("contains"), json(R"({"found":false})"));
    const Result stopped = request(QStringLiteral("wait"), json(R"({"text":"Ready"})"), QStringLiteral("r11"));
    advance(1);
    agent.stop(pageID);
    // The stop was recorded without ending the wait; this step of the clock brings the look that
    // notices it.
    time.clock.advanceSeconds(0.25);
    testing_support::drainEvents();
    EXPECT_EQ(refusal(stopped), refused(Kind::stopped, "The person pressed Stop."));
}

// Runs on one clock from start to end, since the slots taken in the first part decide how long the
// later navigations wait.
TEST_F(BrowserAgentActTest, NavigationIsPacedAndARefusedRedirectEndsItOnce)
{
    // Four other chats' tabs on one site take the next slots: a fifth would wait 12 seconds.
    QList<Result> queued;
    // Slots on one site are 3 seconds apart: c2 loads at once, c3, c4 and c5 at 3, 6 and 9
    // seconds. The next would be at 12 and is refused instead of waiting, and a refused request
    // takes no slot.
    for (int i = 2; i <= 5; ++i) {
        const QString chat = QStringLiteral("c") + QString::number(i);
        FakeAgentTab &tab = host.addWeb(server, chat, url("https://a.example/start"));
        agent.access().setAccess(Access::drive, url("https://a.example/"), chat, std::nullopt, false);
        queued << request(QStringLiteral("navigate"), json(R"({"url":"https://a.example/next"})"), QStringLiteral("q"), chat);
        // Only c2's tab has loaded at this point; the other three are still waiting for their
        // turn.
        EXPECT_EQ(tab.commits, i == 2 ? 1 : 0);
    }
    EXPECT_EQ(refusal(request(QStringLiteral("navigate"), json(R"({"url":"https://a.example/x"})"))),
              refused(Kind::failed, "Waited to avoid looking like a bot; try moving through the site's own links."));
    EXPECT_EQ(page->commits, 0);
    // Ten seconds is past the last slot at 9, so all four waiting navigations have finished.
    advance(10);
    for (const Result &r : queued)
        EXPECT_EQ(result(r), done("{\"ok\":true}", "https://a.example/next"));

    // The page redirects on its own to a site the chat may not open, and the person says no.
    BrowserItem item = *host.item(pageID);
    page->onNavigate = [&](const QUrl &) {
        // Keeps the page loading while the question about the redirect is open, so the navigation
        // can't end before the person answers.
        page->loading = true;
        // The redirect is asked about from a task of its own, as it happens while the navigation
        // is still waiting for the page.
        startTask("a redirect", [this, item](TaskHandle) -> QCoro::Task<void> {
            co_await agent.allowsRedirect(url("https://evil.example/"), item, page, QStringLiteral("c1"));
        });
    };
    const Result led = request(QStringLiteral("navigate"), json(R"({"url":"https://a.example/go"})"), QStringLiteral("r2"));
    // The site's next slot is 2 seconds away.
    advance(1.5);
    // The clock is at 11.5 seconds, and the slot comes at 12; the next half second starts the load
    // and with it the redirect.
    EXPECT_EQ(page->commits, 0);
    advance(0.5);
    answerApproval(false);
    // The load ends after the refusal, and the navigation then has to report the refused redirect
    // instead of a finished page.
    page->loading = false;
    advance(0.5);
    // The refusal names the site the page tried to reach, so the agent can tell this from a no to
    // its own request.
    EXPECT_EQ(refusal(led), refused(Kind::denied, "The page tried to go on to evil.example, and the person didn't allow it."));
    // Without the handler the next load doesn't redirect. Its success also shows that the refusal
    // was used up by the one navigation it belonged to.
    page->onNavigate = nullptr;
    // The last load took the slot at 12 seconds; the clock moves from 12.5 to 15.5, past the next
    // one at 15.
    advance(3);
    EXPECT_EQ(result(request(QStringLiteral("navigate"), json(R"({"url":"https://a.example/again"})"), QStringLiteral("r3"))),
              done("{\"ok\":true}", "https://a.example/again"));

    // Going back with nothing before answers the page as it is; with a page before, loads it.
    EXPECT_EQ(result(request(QStringLiteral("back"), {}, QStringLiteral("r4"))),
              done("{\"ok\":true}", "https://a.example/again"));
    // Gives the tab a page to go back to. The clock isn't moved for it, so going back takes no
    // turn among the paced navigations.
    page->back = url("https://a.example/go");
    EXPECT_EQ(result(request(QStringLiteral("back"), {}, QStringLiteral("r5"))), done("{\"ok\":true}", "https://a.example/go"));
    // Two requests to go back left a single event: with no page before it, the first sent none.
    EXPECT_EQ(page->input, QStringList{"back"});
}

// Each round clicks once on a.example, lets that click lead to another site, and then checks both
// the access there and the source recorded for it.
TEST_F(BrowserAgentActTest, DriveIsCarriedToTheSiteAClickLedToOnlyFromPlainDrive)
{
    struct Case {
        Access from;
        const char *to;
        Access after;
        const char *source;
    };
    const Case cases[] = {
        {Access::drive, "https://b.example/in", Access::drive, "carried"},
        // Any-site drive needs no carrying; a sensitive site is never carried to.
        {Access::driveAny, "https://c.example/in", Access::driveAny, ""},
        {Access::drive, "https://mybank.example/in", Access::off, ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        // Puts the tab back at the start, because the round before left it on the site it was led
        // to.
        host.go(*page, url("https://a.example/start"));
        agent.access().setAccess(c.from, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, true);
        const QUrl to = url(c.to);
        // The agent asks for "changes" after the click, so moving the tab at that moment acts like
        // a link that was followed.
        page->onCall = [&, to](const QString &op) {
            if (op == QLatin1String("changes"))
                host.go(*page, to);
        };
        const Result r = request(QStringLiteral("click"), json(R"({"ref":"e1"})"), QStringLiteral("r") + QString::number(++n));
        advance(1);
        ASSERT_TRUE(std::holds_alternative<QJsonObject>(**r));
        EXPECT_EQ(agent.access().access(QStringLiteral("c1"), to), c.after);
        QStringList sources;
        // Gathers all the sources recorded for the new host. No entry gives an empty text, which
        // is what the cases without carrying expect, and a second entry would show up after a
        // comma.
        for (auto it = agent.access().sourceTable().cbegin(); it != agent.access().sourceTable().cend(); ++it)
            if (it.key().contains(to.host()))
                sources << *it;
        EXPECT_EQ(sources.join(QLatin1Char(',')), QString::fromUtf8(c.source));
    }
}

// Checks three things in turn: the region asked for at several zoom levels, the second try for a
// picture that is too large, and the whole page with its mark for a cut.
TEST_F(BrowserAgentActTest, ScreenshotsOfTheViewAreCappedAndWholePagesSayWhenCut)
{
    // Look is enough for a screenshot, so the chat has no more than that here.
    agent.access().setAccess(Access::look, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, true);
    struct Case {
        QJsonValue visible;
        double zoom;
        QSizeF region;
    };
    // The region is the visible part times the zoom: 1280 by 720 at zoom 3 gives 3840 by 2160.
    // When the page doesn't tell what is visible, 800 by 600 is used, which at zoom 2 gives 1600
    // by 1200.
    const Case cases[] = {
        {json(R"({"x":0,"y":0,"width":1280,"height":720})"), 1, {1280, 720}},
        {json(R"({"x":0,"y":0,"width":1280,"height":720})"), 3, {3840, 2160}},
        {QJsonValue(), 2, {1600, 1200}},
    };
    int n = 0;
    for (const Case &c : cases) {
        page->answers.insert(QStringLiteral("visible"), c.visible);
        page->zoomFactor = c.zoom;
        page->pictures.clear();
        const QJsonObject shot = result(request(QStringLiteral("screenshot"), {}, QStringLiteral("r") + QString::number(++n)));
        EXPECT_EQ(shot,
                  (QJsonObject{{"png", QString::fromLatin1(QByteArray("png").toBase64())},
                               {"url", "https://a.example/start"},
                               {"title", "A page"}}));
        ASSERT_EQ(page->pictures.size(), 1);
        EXPECT_EQ(page->pictures.first().first, c.region);
        // The first try sets no width, so the picture comes in the size of its region.
        EXPECT_EQ(page->pictures.first().second, std::nullopt);
    }
    EXPECT_EQ(logLines().last(), QStringLiteral("screenshot: Take a screenshot (done)"));

    // Past 5,000,000 bytes the picture is made again 800 wide, whatever its size then.
    page->pictures.clear();
    // The first picture is one byte over the limit, which is enough for a second try. That one is
    // over the limit too, at 6,000,000 bytes, and is still sent, so the agent gets a picture after
    // two tries at most.
    page->pictureOf = [](QSizeF, std::optional<int> width) { return QByteArray(width ? 6'000'000 : 5'000'001, 'x'); };
    const QJsonObject big = result(request(QStringLiteral("screenshot"), {}, QStringLiteral("r8")));
    ASSERT_EQ(page->pictures.size(), 2);
    EXPECT_EQ(page->pictures.last().second, 800);
    // The size, taken after decoding, tells that the second picture was sent and not the first.
    EXPECT_EQ(QByteArray::fromBase64(big.value(QStringLiteral("png")).toString().toLatin1()).size(), 6'000'000);

    // The whole page; "true" as text is not true.
    page->whole = {QByteArray("tall"), true};
    // The fake page returns the picture together with a flag for whether it was cut, and here the
    // flag is set.
    const QJsonObject whole = result(request(QStringLiteral("screenshot"), json(R"({"full_page":true})"), QStringLiteral("r9")));
    EXPECT_EQ(whole.value(QStringLiteral("full_page")), true);
    EXPECT_EQ(whole.value(QStringLiteral("truncated")), true);
    EXPECT_EQ(whole.value(QStringLiteral("png")), QString::fromLatin1(QByteArray("tall").toBase64()));
    page->whole = {QByteArray("short"), false};
    // A page that fits leaves "truncated" out of the answer altogether instead of giving it as
    // false.
    EXPECT_FALSE(result(request(QStringLiteral("screenshot"), json(R"({"full_page":true})"), QStringLiteral("r10")))
                     .contains(QStringLiteral("truncated")));
    page->pictures.clear();
    // Small pictures again, so nothing about size can affect the last request. The empty list at
    // the end shows that the wrong argument was refused before a picture was taken.
    page->pictureOf = [](QSizeF, std::optional<int>) { return QByteArray("png"); };
    EXPECT_EQ(refusal(request(QStringLiteral("screenshot"), json(R"({"full_page":"true"})"), QStringLiteral("r11")))->message,
              QStringLiteral("browser_screenshot's \"full_page\" must be true or false."));
    EXPECT_TRUE(page->pictures.isEmpty());
}
