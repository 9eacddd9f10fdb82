// The browser agent's plain rules: site keys and short addresses, the consequence and importance
// of an act (on guard rails the test sets), the words the person reads, the app's own guard
// rails, the page waits on the manual clock with a fake tab, and the gate a question's answer
// comes through.

#include "AgentTestPrinters.h"
#include "FakeAgentTabs.h"
#include "TestSupport.h"

#include "browser/AgentWording.h"
#include "browser/AnswerGate.h"
#include "browser/ConsequenceRules.h"
#include "browser/GuardRails.h"
#include "browser/PageWaits.h"
#include "browser/SiteKeys.h"
#include "core/Clock.h"
#include "core/TaskHandle.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {
using agent_test::json;
using agent_test::url;

} // namespace

// Tests the rules that decide and word what a browser agent may do, mostly as plain functions from
// input to answer. Addresses become site keys, acts are weighed against guard rails for their
// consequence and importance, and the result is put into sentences for the person. The timed parts
// run on a manual clock, so a wait ends only when a test moves the time and, where needed, lets
// the event loop run. The last part covers the gate that carries an answer from a card to the task
// waiting for it.
TEST(SiteKeys, KeysDomainsAndWebAddresses)
{
    using browser::origin;
    // Scheme and host are lowered, while path and query are left out of the key.
    EXPECT_EQ(origin(url("HTTPS://Example.COM/a?b")), QStringLiteral("https://example.com"));
    // The port is kept when the address spells it out, even the default one, so one server can
    // have two keys.
    EXPECT_EQ(origin(url("https://example.com:443/")), QStringLiteral("https://example.com:443"));
    EXPECT_NE(origin(url("https://example.com:443/")), origin(url("https://example.com/")));
    // The brackets of an IPv6 host are not part of the key, which therefore does not parse back as
    // an address.
    EXPECT_EQ(origin(url("http://[::1]:8080/")), QStringLiteral("http://::1:8080"));
    EXPECT_EQ(origin(url("about:blank")), std::nullopt);
    // No host means no key: file and blank pages belong to no site.
    EXPECT_EQ(origin(url("file:///etc/hosts")), std::nullopt);
    EXPECT_EQ(origin(std::nullopt), std::nullopt);

    EXPECT_TRUE(browser::isWebAddress(url("HTTP://a.example/")));
    EXPECT_FALSE(browser::isWebAddress(url("ftp://a.example/")));
    EXPECT_FALSE(browser::isWebAddress(url("about:blank")));

    const std::pair<const char *, const char *> domains[] = {
        {"https://a.b.example.co.uk/", "example.co.uk"}, {"https://a.b.example.com/", "example.com"},
        {"https://a.b.example.xy.de/", "xy.de"},         {"https://mail.example.ac.jp/", "example.ac.jp"},
        {"http://localhost:3000/", "localhost"},         {"https://example.com/", "example.com"},
        {"http://127.0.0.1:8000/", "127.0.0.1"},
    };
    for (const auto &[address, domain] : domains)
        EXPECT_EQ(browser::siteDomain(url(address)), QString::fromUtf8(domain)) << address;
    EXPECT_EQ(browser::siteDomain(url("about:blank")), std::nullopt);
    // The empty label between the two dots does no harm, as only the end of the name counts.
    EXPECT_EQ(browser::registrableDomain(QStringLiteral("a..b.example.com")), QStringLiteral("example.com"));
}

// Without a length the address comes back as host and rest; with one it is a single string to
// show.
TEST(SiteKeys, ShortAddressesCutTheRestInItsMiddle)
{
    EXPECT_EQ(browser::shortAddress(url("https://www.example.com/")), std::make_pair(QStringLiteral("example.com"), QString()));
    EXPECT_EQ(browser::shortAddress(url("https://example.com:8443/a/b?c=d")),
              std::make_pair(QStringLiteral("example.com:8443"), QStringLiteral("/a/b?c=d")));
    EXPECT_EQ(browser::shortAddress(url("https://example.com/fits"), 36), QStringLiteral("example.com/fits"));
    // A host of 30 characters leaves room for 12: the first 7, "…" and the last 4.
    const QString host = QStringLiteral("abcdefghijklmnopqrstuvwxyz.com");
    ASSERT_EQ(host.size(), 30);
    // Taken strictly, 36 less the host's 30 would leave 6. The rest still gets its 12, so the
    // result is 42 characters long: the host is never cut here to meet the limit.
    EXPECT_EQ(browser::shortAddress(QUrl(QStringLiteral("https://") + host + QStringLiteral("/0123456789abcdefghij")), 36),
              host + QStringLiteral("/012345…ghij"));
}

// An act is important when it leaves the site, sends a form, downloads something or presses
// something that acts. The reason is the text itself, and no reason means the act is not
// important.
TEST(ConsequenceRules, ImportantReasons)
{
    const agent_test::WordRails rails;
    const ConsequenceRules rules(rails);
    const QString page = QStringLiteral("https://shop.example");
    struct Case {
        const char *op;
        const char *target;  // nullptr: none
        const char *element; // nullptr: none
        bool submits;
        const char *reason; // nullptr: none
    };
    // Three rules are easy to miss here. Another port is a new site. Labels match on whole words,
    // so "Sign in" counts but "Signing" and "Undelete" do not. Only a JSON true counts as
    // submitting, so "yes" is ignored. A mailto link has no site key, which differs from the
    // page's key and so reads as a new site.
    const Case cases[] = {
        {"navigate", "https://shop.example/other", nullptr, false, nullptr},
        {"navigate", "https://shop.example:8443/", nullptr, false, "a new site"},
        {"type", nullptr, R"({"name":"Search"})", true, "submitting a form"},
        {"click", nullptr, nullptr, false, nullptr},
        {"click", nullptr, R"({"submits":true})", false, "submitting a form"},
        {"click", nullptr, R"({"download":true})", false, "a download"},
        {"click", nullptr, R"({"href":"mailto:a@b.example"})", false, "a new site"},
        {"click", nullptr, R"({"href":"https://shop.example/cart"})", false, nullptr},
        {"click", nullptr, R"({"name":"Sign in","role":"button"})", false, "a button that acts"},
        {"click", nullptr, R"({"name":"Signing","role":"button"})", false, nullptr},
        {"click", nullptr, R"({"name":"Undelete"})", false, nullptr},
        {"click", nullptr, R"({"submits":"yes","name":"Next"})", false, nullptr},
    };
    for (const Case &c : cases) {
        // A null pointer becomes an absent value, not an empty object or address, so the rules see
        // the difference between no element and one without fields.
        const auto element = c.element ? std::optional<QJsonObject>(json(c.element)) : std::nullopt;
        const auto target = c.target ? std::optional<QUrl>(url(c.target)) : std::nullopt;
        const auto reason = rules.importantReason(QString::fromUtf8(c.op), target, element, c.submits, page);
        EXPECT_EQ(reason, c.reason ? std::optional<QString>(QString::fromUtf8(c.reason)) : std::nullopt)
            << c.op << " " << (c.element ? c.element : "");
    }
    // A page without a site key and a link without one are the same "site".
    EXPECT_EQ(rules.importantReason(QStringLiteral("click"), std::nullopt, json(R"j({"href":"javascript:void(0)"})j"), false,
                                    std::nullopt),
              std::nullopt);
}

// Consequences list every reason found plus one phrase for the person, and need an act that really
// does something. Money and refused typing are separate questions with their own checks.
TEST(ConsequenceRules, ConsequencesMoneyAndRefusedTyping)
{
    const agent_test::WordRails rails;
    const ConsequenceRules rules(rails);
    using R = Consequence::Reason;
    const auto shop = std::optional<QUrl>(url("https://shop.example/"));
    const QJsonObject cardForm = json(
        R"({"name":"Pay now","submits":true,"formFields":[{"name":"card"}],"formAction":"https://shop.example/pay"})");

    // With no element to judge there is no consequence, even for a click.
    EXPECT_EQ(rules.consequence(QStringLiteral("click"), {}, std::nullopt, shop), std::nullopt);
    // Scrolling has no consequence, whatever element comes with it: this form would give three
    // reasons if it were sent.
    EXPECT_EQ(rules.consequence(QStringLiteral("scroll"), {}, cardForm, shop), std::nullopt);
    // Typing without sending never acts, even into a payment form.
    EXPECT_EQ(rules.consequence(QStringLiteral("type"), {}, cardForm, shop), std::nullopt);
    const auto typed = rules.consequence(QStringLiteral("type"), json(R"({"submit":true})"), cardForm, shop);
    ASSERT_TRUE(typed);
    // All three signs of the form are reported, in this order: its label, its card field and the
    // address it posts to.
    EXPECT_EQ(typed->reasons, (QList<R>{R::label, R::paymentField, R::paymentAction}));
    // The phrase names the payment form although the label is the first reason, so it is not
    // simply taken from the first one.
    EXPECT_EQ(typed->why, QStringLiteral("a payment form"));

    // A choice is judged by the value chosen. "Plan" says nothing, but "Pay monthly" does.
    const auto chosen = rules.consequence(QStringLiteral("select"), json(R"({"value":"Pay monthly"})"),
                                          json(R"({"name":"Plan"})"), shop);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->reasons, QList<R>{R::label});
    EXPECT_EQ(chosen->why, QStringLiteral("a choice that acts"));

    // "Next" is harmless as a label; submitting on a bank's host is what counts.
    const auto banked = rules.consequence(QStringLiteral("click"), {}, json(R"({"name":"Next","submits":true})"),
                                          url("https://mybank.example/"));
    ASSERT_TRUE(banked);
    EXPECT_EQ(banked->reasons, QList<R>{R::sensitiveSite});
    EXPECT_EQ(banked->why, QStringLiteral("a form on a sensitive site"));
    // A select never submits: the bank host alone gives nothing.
    EXPECT_EQ(rules.consequence(QStringLiteral("select"), {}, json(R"({"name":"Next"})"), url("https://mybank.example/")),
              std::nullopt);

    // Going somewhere is judged by its target, so no element is needed.
    EXPECT_TRUE(rules.involvesMoney(QStringLiteral("navigate"), {}, std::nullopt, std::nullopt, url("https://shop.example/pay")));
    EXPECT_TRUE(
        rules.involvesMoney(QStringLiteral("click"), {}, json(R"({"name":"Proceed to Checkout"})"), std::nullopt, std::nullopt));
    // The accessible label is read as well as the name, which catches buttons that show only an
    // icon.
    EXPECT_TRUE(
        rules.involvesMoney(QStringLiteral("click"), {}, json(R"({"ariaLabel":"Billing details"})"), std::nullopt, std::nullopt));
    // "Reorder" contains "order", but only whole words count.
    EXPECT_FALSE(
        rules.involvesMoney(QStringLiteral("click"), {}, json(R"({"name":"Reorder list"})"), std::nullopt, std::nullopt));
    // A payment consequence already found is enough by itself, even with no element or address
    // left to look at.
    EXPECT_TRUE(rules.involvesMoney(QStringLiteral("click"), {}, std::nullopt, typed, std::nullopt));

    EXPECT_FALSE(rules.refusesTyping(std::nullopt));
    EXPECT_TRUE(rules.refusesTyping(json(R"({"secret":true})")));
    EXPECT_TRUE(rules.refusesTyping(json(R"({"noTyping":true})")));
    // The text "true" is not the JSON value true, so the flag is ignored and the ordinary input
    // type decides.
    EXPECT_FALSE(rules.refusesTyping(json(R"({"secret":"true","inputType":"text"})")));
    // Same ignored flag, but here the input type is one the test's rails refuse.
    EXPECT_TRUE(rules.refusesTyping(json(R"({"secret":"true","inputType":"pw"})")));
}

// Turns from the test's own word lists to the rules the app ships. Each kind of check is paired
// with a near miss, so widening a pattern is likely to fail here.
TEST(StandardGuardRails, JudgesHostsFieldsAndLabels)
{
    const GuardRails &rails = StandardGuardRails::shared();
    // Case is ignored, and "banking" is found inside a longer word.
    for (const char *host :
         {"www.chase-bank.example", "mail.google.com", "vault.bitwarden.com", "onlinebanking.example.de", "PayPal.com"})
        EXPECT_TRUE(rails.isSensitiveSite(QString::fromUtf8(host))) << host;
    // The last host carries "bank" both as the start of another word and as its ending, and
    // neither makes it sensitive.
    for (const char *host : {"github.com", "docs.example.com", "localhost", "bankrupt-stories.example.bank"})
        EXPECT_FALSE(rails.isSensitiveSite(QString::fromUtf8(host))) << host;
    // Any one of the three hints is enough, so a field that fills in only one is still caught.
    EXPECT_TRUE(rails.isPaymentField(QStringLiteral("cc-number"), {}, {}));
    EXPECT_TRUE(rails.isPaymentField({}, QStringLiteral("cardNumber"), {}));
    EXPECT_TRUE(rails.isPaymentField({}, {}, QStringLiteral("cvc")));
    EXPECT_FALSE(rails.isPaymentField(QStringLiteral("email"), QStringLiteral("email"), QStringLiteral("email")));
    EXPECT_TRUE(rails.isPaymentAction(QStringLiteral("https://shop.example/checkout/confirm")));
    EXPECT_TRUE(rails.isPaymentAction(QStringLiteral("https://www.paypal.com/cgi-bin/webscr")));
    // "paying" begins with "pay" without being a payment path.
    EXPECT_FALSE(rails.isPaymentAction(QStringLiteral("https://blog.example/paying-attention")));
    EXPECT_TRUE(rails.isRefusedField(QStringLiteral("password"), {}));
    // A plain text field is refused too when its autofill hint asks for a one-time code.
    EXPECT_TRUE(rails.isRefusedField(QStringLiteral("text"), QStringLiteral("one-time-code")));
    EXPECT_FALSE(rails.isRefusedField(QStringLiteral("search"), QStringLiteral("off")));
    EXPECT_TRUE(rails.isConsequentialLabel(QStringLiteral("Place order")));
    EXPECT_TRUE(rails.isConsequentialLabel(QStringLiteral("Delete repository")));
    EXPECT_FALSE(rails.isConsequentialLabel(QStringLiteral("Next page")));
    EXPECT_FALSE(rails.typingRefusedMessage().isEmpty());
}

// The same act is worded three ways: as a question to the person, as a log entry and as what is
// going on now.
TEST(AgentWording, QuestionsActivityAndLogWords)
{
    using namespace agent_wording;
    const QString chat = QStringLiteral("Fix CI");
    const auto save = std::optional<QJsonObject>(json(R"({"name":"Save"})"));
    const QJsonObject ref = json(R"({"ref":"k3"})");
    EXPECT_EQ(approvalQuestion(QStringLiteral("click"), ref, save, chat), QStringLiteral("Fix CI wants to click “Save”"));
    // Without a name the element is called by its reference. With neither, as in the next check,
    // the sentence simply ends after the verb, keeping its space.
    EXPECT_EQ(approvalQuestion(QStringLiteral("click"), ref, std::nullopt, chat), QStringLiteral("Fix CI wants to click k3"));
    EXPECT_EQ(approvalQuestion(QStringLiteral("click"), {}, std::nullopt, chat), QStringLiteral("Fix CI wants to click "));
    EXPECT_EQ(approvalQuestion(QStringLiteral("type"), json(R"({"submit":true})"), save, chat),
              QStringLiteral("Fix CI wants to type into “Save” and send it"));
    // "and send it" appears only for a JSON true, the same strictness the consequence rules use,
    // so question and judgement agree.
    EXPECT_EQ(approvalQuestion(QStringLiteral("type"), json(R"({"submit":"yes"})"), save, chat),
              QStringLiteral("Fix CI wants to type into “Save”"));
    EXPECT_EQ(approvalQuestion(QStringLiteral("select"), json(R"({"value":"Blue"})"), save, chat),
              QStringLiteral("Fix CI wants to choose Blue in “Save”"));
    EXPECT_EQ(approvalQuestion(QStringLiteral("navigate"), {}, std::nullopt, chat),
              QStringLiteral("Fix CI wants to go to another page"));
    // An operation without wording of its own is shown by its raw name here, and with a capital in
    // the log; the activity text says "Working" instead.
    EXPECT_EQ(approvalQuestion(QStringLiteral("describe"), {}, std::nullopt, chat), QStringLiteral("Fix CI wants to describe"));
    EXPECT_EQ(actionWords(QStringLiteral("describe"), {}, std::nullopt), QStringLiteral("Describe"));
    EXPECT_EQ(actionWords(QStringLiteral("navigate"), json(R"({"url":"b.example/x"})"), std::nullopt),
              QStringLiteral("Go to b.example/x"));
    EXPECT_EQ(actionWords(QStringLiteral("type"), json(R"({"submit":true})"), save),
              QStringLiteral("Type into “Save” and send it"));
    EXPECT_EQ(doingWords(QStringLiteral("describe"), {}, std::nullopt), QStringLiteral("Working"));
    EXPECT_EQ(doingWords(QStringLiteral("wait"), {}, std::nullopt), QStringLiteral("Waiting for the page"));
    EXPECT_EQ(doingWords(QStringLiteral("navigate"), {}, std::nullopt), QStringLiteral("Going to another page"));
    // Only the host is shown, without its port, although the port is part of the site key.
    EXPECT_EQ(driveQuestion(chat, url("https://b.example:8443/x")), QStringLiteral("Let Fix CI click and type on b.example?"));
    EXPECT_EQ(driveQuestion(chat, std::nullopt), QStringLiteral("Let Fix CI click and type on this site?"));
    EXPECT_EQ(openQuestion(QStringLiteral("back"), QStringLiteral("a.example"), chat),
              QStringLiteral("Fix CI wants to go back to a.example"));
    EXPECT_EQ(openQuestion(QStringLiteral("show"), QStringLiteral("a.example"), chat),
              QStringLiteral("Fix CI wants to open a.example"));
}

TEST(AgentWording, ReasonsOnOneLineAndTheCountdown)
{
    using namespace agent_wording;
    EXPECT_EQ(cleanWhy(std::nullopt), QString());
    // A Windows line end becomes one space, not two, and the outer spaces go.
    EXPECT_EQ(cleanWhy(QStringLiteral("  To sign in\nand look\r\nat the bill  ")),
              QStringLiteral("To sign in and look at the bill"));
    EXPECT_EQ(cleanWhy(QString(300, QLatin1Char('a'))), QString(300, QLatin1Char('a')));
    // 300 characters pass unchanged. At 301 the text is cut to 299 plus the ellipsis, so the
    // result is again 300 long.
    EXPECT_EQ(cleanWhy(QString(301, QLatin1Char('a'))), QString(299, QLatin1Char('a')) + QStringLiteral("…"));

    const Date asked = Date::fromReference(1000);
    // A question lasts 300 seconds and what remains is rounded up. After 240.8 seconds, 59.2
    // remain and show as 1:00; after 239.6, 60.4 remain and show as 1:01. So 0:00 appears only
    // when the time is really over, and later than that it stays at 0:00.
    const std::pair<double, const char *> cases[] = {{0, "5:00 left"},     {299.5, "0:01 left"}, {400, "0:00 left"},
                                                     {240.8, "1:00 left"}, {240, "1:00 left"},   {239.6, "1:01 left"}};
    for (const auto &[elapsed, text] : cases)
        EXPECT_EQ(askTimeLeft(asked, asked.addingSeconds(elapsed)), QString::fromUtf8(text)) << elapsed;
}

// Covers three waits in turn: asking a page whether it is ready, waiting for a load to commit, and
// running an operation under a limit.
TEST(PageWaits, ReadyCommitAndTimeLimitOnTheManualClock)
{
    ScopedManualClock time;
    FakeAgentTab tab;
    auto ready = [&] {
        // Shared with the task, which may still be running when this function returns. A task that
        // has not finished then reads as not ready.
        auto out = std::make_shared<std::optional<bool>>();
        startTask("ready", [&tab, out](TaskHandle) -> QCoro::Task<void> { *out = co_await page_waits::pageReady(tab); });
        testing_support::drainEvents();
        return out->value_or(false);
    };
    EXPECT_FALSE(ready()); // the call fails
    // The page must answer with a JSON true; a text in its place counts as not ready.
    tab.answers.insert(QStringLiteral("ready"), json(R"({"complete":"yes"})"));
    EXPECT_FALSE(ready());
    tab.answers.insert(QStringLiteral("ready"), json(R"({"complete":true})"));
    EXPECT_TRUE(ready());

    // The first commit: a failed load ends the wait at the next look, not after 3 seconds.
    auto waited = std::make_shared<bool>(false);
    startTask("commit", [&tab, waited](TaskHandle) -> QCoro::Task<void> {
        co_await page_waits::waitForCommit(tab, 0);
        *waited = true;
    });
    time.clock.advanceSeconds(1);
    EXPECT_FALSE(*waited);
    tab.failure = QStringLiteral("Not found");
    // The wait polls, so the failure set above is noticed only once the clock moves on, here by 20
    // ms.
    time.clock.advanceSeconds(0.02);
    EXPECT_TRUE(*waited);
    *waited = false;
    // With the failure left in place the second wait would end at its next look, and the time
    // limit would go untested.
    tab.failure.reset();
    startTask("commit", [&tab, waited](TaskHandle) -> QCoro::Task<void> {
        co_await page_waits::waitForCommit(tab, 0);
        *waited = true;
    });
    // Just short of the 3 second limit; the next step brings the total to 3.1 and passes it.
    time.clock.advanceSeconds(2.9);
    EXPECT_FALSE(*waited);
    time.clock.advanceSeconds(0.2);
    EXPECT_TRUE(*waited);

    // A quick operation ends the wait the moment it ends; a hanging one is cancelled.
    auto ended = std::make_shared<std::optional<double>>();
    auto cancelled = std::make_shared<bool>(false);
    // Taken once, before either run, so the end time of the first run is simply how long that run
    // took.
    const Duration start = time.clock.uptime();
    auto limited = [&](Duration takes) {
        ended->reset();
        startTask("limit", [&time, takes, ended, cancelled, start](TaskHandle) -> QCoro::Task<void> {
            // Made before the co_await, as the browser's own callers do: GCC 12 destroys a
            // parameter converted from a lambda inside the co_await expression too early.
            std::function<QCoro::Task<void>(TaskHandle)> operation = [takes, cancelled](TaskHandle handle) -> QCoro::Task<void> {
                try {
                    co_await sleep(takes, handle);
                } catch (const TaskCancelled &) {
                    *cancelled = true;
                    // Passed on after being noted, so the cancelled operation still ends as
                    // cancelled and not as if it had finished.
                    throw;
                }
            };
            co_await page_waits::withTimeLimit(30s, std::move(operation));
            *ended = toSeconds(time.clock.uptime() - start);
        });
    };
    limited(50ms);
    time.clock.advanceSeconds(0.049);
    EXPECT_FALSE(ended->has_value());
    time.clock.advanceSeconds(0.001);
    testing_support::drainEvents();
    ASSERT_TRUE(ended->has_value());
    // The wait ended with its operation at 50 ms and did not use up its 30 seconds. The tolerance
    // covers the conversion to floating point.
    EXPECT_NEAR(**ended, 0.05, 1e-6);
    limited(1h);
    // An hour-long operation is still waited for at 29.9 seconds; the next step takes it to 30.1,
    // past the limit.
    time.clock.advanceSeconds(29.9);
    EXPECT_FALSE(ended->has_value());
    time.clock.advanceSeconds(0.2);
    testing_support::drainEvents();
    EXPECT_TRUE(ended->has_value());
    EXPECT_TRUE(*cancelled);
}

// A click goes to the middle of the element's box, and no point means the click must not be made.
TEST(PageWaits, ClickPointsAndTypedValues)
{
    FakeAgentTab tab;
    // 10 plus half of 100 is 60, and 20 plus half of 40 is 40.
    EXPECT_EQ(page_waits::clickPoint(json(R"({"x":10,"y":20,"width":100,"height":40})"), tab), QPointF(60, 40));
    // A box lacking one of its sides gives no point; the missing width is not taken as zero.
    EXPECT_EQ(page_waits::clickPoint(json(R"({"x":10,"y":20,"height":40})"), tab), std::nullopt);
    // The middle would be at 950, 40. The height is the same as in the good case, so it is the
    // horizontal position that rules it out.
    EXPECT_EQ(page_waits::clickPoint(json(R"({"x":900,"y":20,"width":100,"height":40})"), tab), std::nullopt);
    EXPECT_EQ(page_waits::clickPoint(std::nullopt, tab), std::nullopt);
    // The box is the good one from above, so only the tab being out of a window can make the
    // difference.
    tab.inWindow = false;
    EXPECT_EQ(page_waits::clickPoint(json(R"({"x":10,"y":20,"width":100,"height":40})"), tab), std::nullopt);

    // The typed text is trimmed, compared without case and may be just a part of the field's
    // value.
    EXPECT_TRUE(page_waits::valueHolds(QStringLiteral("say hello world"), QStringLiteral("  Hello ")));
    // Empty text needs a rule of its own: every string contains it, yet it holds only when the
    // field is empty as well.
    EXPECT_FALSE(page_waits::valueHolds(QStringLiteral("x"), QString()));
    EXPECT_TRUE(page_waits::valueHolds(QString(), QString()));
    EXPECT_FALSE(page_waits::valueHolds(QStringLiteral("say hi"), QStringLiteral("hello")));
}

namespace {
// Makes a gate, hands a copy to `holder` (the card that is to answer) and awaits its own.
QCoro::Task<int> askThrough(std::optional<AnswerGate<int>> &holder)
{
    AnswerGate<int> gate;
    // Copies share one state, so an answer given through the holder's copy reaches the wait below.
    holder = gate;
    // Moving gives up this function's own copy. A copy kept here would count as someone who may
    // still answer, and the wait could never end for lack of one.
    co_return co_await std::move(gate);
}
} // namespace

// The first answer counts, and reaches the waiter from the event loop; a gate whose answerers all
// go unanswered ends its waiter with TaskCancelled (from the event loop) instead of holding it.
TEST(AnswerGate, FirstAnswerCountsAndAGateLeftUnansweredEndsItsWait)
{
    std::optional<AnswerGate<int>> card;
    // The task runs up to its wait at once, so the card already holds its gate when this returns.
    auto answered = askThrough(card);
    card->answer(3);
    card->answer(4);
    // Answering does not resume the waiter on the spot, so the code that answers can finish first.
    EXPECT_FALSE(answered.isReady());
    EXPECT_EQ(testing_support::wait(std::move(answered)), 3);

    auto dropped = askThrough(card);
    // This second copy is what keeps the gate open once the card is gone.
    const AnswerGate<int> copy = *card;
    card.reset();
    // Lets a cancellation arrive if one had been sent, which gives the check after it its meaning.
    testing_support::drainEvents();
    EXPECT_FALSE(dropped.isReady());
    copy.answer(5);
    EXPECT_EQ(testing_support::wait(std::move(dropped)), 5);

    auto forsaken = askThrough(card);
    card.reset();
    // The last copy is gone, but its end is not felt inside the reset: it too arrives through the
    // event loop.
    EXPECT_FALSE(forsaken.isReady());
    testing_support::drainEvents();
    EXPECT_THROW(testing_support::wait(std::move(forsaken)), TaskCancelled);
}
