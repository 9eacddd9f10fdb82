// The browser agent's requests on the manual clock, with fake tabs: the guards before an op, the
// access gate and the person's answers, time limits and hold-offs, withdrawals by the daemon and
// by Stop, page-open approvals, downloads, redirects, the log and the reports of use.

#include "BrowserAgentFixture.h"

#include <QJsonArray>

using namespace agent_test_fixture;

TEST_F(BrowserAgentTest, GuardsBeforeAnyOpAndTabsKeyedByServerAndChat)
{
    EXPECT_EQ(refusal(request(QStringLiteral("tabs"), {}, QStringLiteral("r1"), QStringLiteral("c9"))),
              refused(Kind::notHere, "No browser tab for this chat on this device."));
    // The same chat id on another server has no tab here: ids are each server's own.
    EXPECT_EQ(refusal(request(QStringLiteral("read"), {}, QStringLiteral("r1"), QStringLiteral("c1"), otherServer)),
              refused(Kind::notHere, "No browser tab for this chat on this device."));

    host.addWeb(server, QStringLiteral("c1"), url("https://b.example/"), QStringLiteral("op-7"));
    const QJsonArray tabs = result(request(QStringLiteral("tabs"))).value(QStringLiteral("tabs")).toArray();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs.at(0).toObject(),
              json(R"({"tab":"n1","kind":"web","url":"https://a.example/start","title":"a.example","access":"off"})"));
    EXPECT_EQ(tabs.at(1).toObject().value(QStringLiteral("tab")), QStringLiteral("op-7"));
    EXPECT_EQ(refusal(request(QStringLiteral("read"), json(R"({"tab":"n5"})"))),
              refused(Kind::failed, "This chat has no tab n5 now: browser_tabs lists them."));

    // One request per chat at a time: the second is refused, the first goes on.
    const Result first = request(QStringLiteral("read"), json(R"({"tab":"n1"})"));
    EXPECT_FALSE(first->has_value());
    EXPECT_EQ(refusal(request(QStringLiteral("read"), {}, QStringLiteral("r2"))),
              refused(Kind::failed, "The browser is still doing the last thing asked of it."));
    answerAsk(Answer::allowed);
    // The page's own address is replaced by the tab's entry address.
    EXPECT_EQ(result(first), json(R"({"title":"A","text":"Hello","url":"https://a.example/start"})"));
    EXPECT_EQ(agent.access().access(QStringLiteral("c1"), url("https://a.example/")), Access::look);
}

TEST_F(BrowserAgentTest, TheAccessGateAsksAndEachAnswerReachesTheAgent)
{
    const Result read = request(QStringLiteral("read"));
    ASSERT_TRUE(agent.accessAsks().contains(pageID));
    const BrowserAgent::AccessAsk ask = agent.accessAsks().value(pageID);
    EXPECT_EQ(ask.words, QStringLiteral("Chat c1 wants to read a.example"));
    EXPECT_EQ(ask.why, QStringLiteral("To carry on with what you asked."));
    EXPECT_EQ(agent.driving().value(pageID).doing, QStringLiteral("Asking to read a.example"));
    answerAsk(Answer::allowed);
    EXPECT_EQ(result(read).value(QStringLiteral("text")), QStringLiteral("Hello"));

    // Reading is looking; clicking needs drive, asked for again.
    page->answers.insert(QStringLiteral("describe"), json(R"({"name":"Save","role":"button"})"));
    page->answers.insert(QStringLiteral("rect"),
                         json(R"({"x":40,"y":20,"width":20,"height":10,"viewWidth":800,"viewHeight":600})"));
    page->answers.insert(QStringLiteral("watch"), json(R"({"ok":true})"));
    page->answers.insert(QStringLiteral("changes"), json(R"({"changed":true})"));
    page->answers.insert(QStringLiteral("settle"), json(R"({"ok":true})"));
    const Result click = request(QStringLiteral("click"), json(R"({"ref":"e1"})"), QStringLiteral("r2"));
    EXPECT_EQ(agent.accessAsks().value(pageID).words, QStringLiteral("Chat c1 wants to use a.example"));
    answerAsk(Answer::denied);
    EXPECT_EQ(refusal(click), refused(Kind::denied, "The person didn't allow it."));
    // A refusal holds off asking that chat about that site for 600 seconds.
    advance(599);
    EXPECT_EQ(refusal(request(QStringLiteral("click"), json(R"({"ref":"e1"})"), QStringLiteral("r3"))),
              refused(Kind::denied, "The person didn't allow it a few minutes ago. Don't ask again yet."));
    advance(1.5);
    const Result again = request(QStringLiteral("click"), json(R"({"ref":"e1"})"), QStringLiteral("r4"));
    answerAsk(Answer::allowed);
    EXPECT_EQ(result(again), json(R"({"ok":true,"real":true,"url":"https://a.example/start","title":"A page"})"));
    EXPECT_EQ(agent.access().access(QStringLiteral("c1"), url("https://a.example/")), Access::drive);
    EXPECT_EQ(logLines(),
              (QStringList{"ask: Asked to read a.example (allowed)", "read: Read the page (done)",
                           "ask: Asked to use a.example (not allowed)", "ask: Asked to use a.example (allowed)",
                           "click: Click “Save” (done)"}));

    const std::pair<Answer, AgentRefusal> others[] = {
        {Answer::otherSite, refused(Kind::denied, "The page went to another site.")},
        {Answer::cancelled, refused(Kind::failed, "Cancelled before it was answered.")},
        {Answer::replaced,
         refused(Kind::failed, "The person was asked something newer in this tab, in place of this. It wasn't answered.")},
    };
    agent.access().setAccess(Access::off, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, true);
    for (const auto &[answer, expected] : others) {
        const Result r = request(QStringLiteral("read"), {}, QStringLiteral("r5"));
        answerAsk(answer);
        EXPECT_EQ(refusal(r), expected);
    }
}

TEST_F(BrowserAgentTest, AReadWaitsForTheLoadAtMost15SecondsAndPassesTheScriptsOwnError)
{
    agent.access().setAccess(Access::look, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
    page->answers.insert(QStringLiteral("read"), json(R"({"title":"A","text":"Hello","url":"https://elsewhere.example/"})"));
    page->loading = true;
    const Result slow = request(QStringLiteral("read"));
    advance(14.5);
    EXPECT_FALSE(slow->has_value());
    advance(1);
    const QJsonObject read = result(slow);
    EXPECT_EQ(read.value(QStringLiteral("text")).toString(),
              QStringLiteral("(This page may not have finished loading: it was still loading after 15 seconds, so this is how it "
                             "was then. Read it again in a moment for the rest.)\n\nHello"));
    EXPECT_EQ(read.value(QStringLiteral("url")).toString(), QStringLiteral("https://a.example/start"));
    EXPECT_EQ(agent.logOf(pageID).size(), 1);

    // A loaded page answers at once, without the note; a failing script call is refused in the
    // script's own words and leaves no log line.
    page->loading = false;
    EXPECT_EQ(result(request(QStringLiteral("read"), {}, QStringLiteral("r2"))).value(QStringLiteral("text")),
              QStringLiteral("Hello"));
    page->answers.remove(QStringLiteral("read"));
    page->onCall = [](const QString &op) {
        if (op == QLatin1String("read"))
            throw AgentRefusal(Kind::failed, QStringLiteral("No element k3xe1 on this page now: read it again."));
    };
    EXPECT_EQ(refusal(request(QStringLiteral("read"), {}, QStringLiteral("r3"))),
              refused(Kind::failed, "No element k3xe1 on this page now: read it again."));
    EXPECT_EQ(agent.logOf(pageID).size(), 2);
}

TEST_F(BrowserAgentTest, AnAskNobodyAnswersEndsAfter310SecondsAndAPageMovingAwayEndsItAtOnce)
{
    const Result read = request(QStringLiteral("read"));
    advance(309.5);
    EXPECT_FALSE(read->has_value());
    advance(1);
    EXPECT_EQ(refusal(read), refused(Kind::failed, "No answer from the person in 5 minutes."));
    EXPECT_FALSE(agent.accessAsks().contains(pageID));

    // Within one registrable domain the ask stays; to another it ends within a quarter second.
    const Result again = request(QStringLiteral("read"), {}, QStringLiteral("r2"));
    host.go(*page, url("https://docs.a.example/"));
    advance(0.5);
    EXPECT_FALSE(again->has_value());
    host.go(*page, url("https://b.example/"));
    time.clock.advanceSeconds(0.25);
    testing_support::drainEvents();
    EXPECT_EQ(refusal(again), refused(Kind::denied, "The page went to another site."));
}

TEST_F(BrowserAgentTest, WithdrawalsNameTheirServerAndACancelOfAnUnseenIdIsNotKeptForEver)
{
    const Result read = request(QStringLiteral("read"));
    // The same request id from another server withdraws nothing here.
    agent.cancel(otherServer, QStringLiteral("r1"));
    testing_support::drainEvents();
    EXPECT_FALSE(read->has_value());
    agent.cancel(server, QStringLiteral("r1"));
    testing_support::drainEvents();
    EXPECT_EQ(refusal(read), refused(Kind::failed, "Cancelled before it was answered."));

    // The chat moving away while its request waits makes it "not here".
    const Result moving = request(QStringLiteral("read"), {}, QStringLiteral("r2"));
    agent.moved(server, QStringLiteral("c1"), QStringLiteral("r2"));
    testing_support::drainEvents();
    EXPECT_EQ(refusal(moving), refused(Kind::notHere, "The person moved to another device."));

    // A withdrawal that came before its request still counts at the request's check...
    agent.access().setAccess(Access::look, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
    agent.cancel(server, QStringLiteral("r3"));
    const Result early = request(QStringLiteral("navigate"), json(R"({"url":"https://b.example/"})"), QStringLiteral("r3"));
    answerApproval(true);
    EXPECT_EQ(refusal(early), refused(Kind::failed, "Cancelled before it was allowed."));
    // ...but one for a request that never comes is dropped after a while.
    agent.cancel(server, QStringLiteral("r4"));
    advance(16 * 60);
    agent.cancel(server, QStringLiteral("r-other"));
    const Result late = request(QStringLiteral("navigate"), json(R"({"url":"https://b.example/"})"), QStringLiteral("r4"));
    answerApproval(true);
    EXPECT_EQ(result(late), json(R"({"ok":true,"url":"https://b.example/","title":"A page"})"));
}

TEST_F(BrowserAgentTest, StopEndsWhatWaitsAndTakesDriveBackToLook)
{
    agent.access().setAccess(Access::driveAny, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
    agent.access().setAccess(Access::drive, url("https://b.example/"), QStringLiteral("c1"), std::nullopt, false);
    agent.stop(pageID);
    EXPECT_EQ(agent.access().access(QStringLiteral("c1"), url("https://a.example/")), Access::look);
    EXPECT_EQ(agent.access().access(QStringLiteral("c1"), url("https://c.example/")), Access::off);
    EXPECT_EQ(agent.access().access(QStringLiteral("c1"), url("https://b.example/")), Access::drive);
    EXPECT_TRUE(agent.isStopped(pageID));

    const Result click = request(QStringLiteral("click"), json(R"({"ref":"e1"})"));
    agent.stop(pageID);
    testing_support::drainEvents();
    EXPECT_EQ(refusal(click), refused(Kind::stopped, "The person pressed Stop."));
    EXPECT_FALSE(agent.driving().contains(pageID));
    // The next read runs: Stop left look, and the request clears the mark.
    EXPECT_EQ(result(request(QStringLiteral("read"), {}, QStringLiteral("r2"))).value(QStringLiteral("text")),
              QStringLiteral("Hello"));
    EXPECT_FALSE(agent.isStopped(pageID));
    EXPECT_EQ(logLines(),
              (QStringList{"stop: Stopped by you (stopped)", "stop: Stopped by you (stopped)",
                           "ask: Asked to use a.example (stopped)", "read: Read the page (done)"}));

    // A tab's log keeps its newest 200 lines.
    for (int i = 0; i < 201; ++i)
        agent.log(QString::number(i), QStringLiteral("x"), QStringLiteral("done"), pageID);
    ASSERT_EQ(agent.logOf(pageID).size(), 200);
    EXPECT_EQ(agent.logOf(pageID).first().words, QStringLiteral("1"));
    EXPECT_EQ(agent.logOf(pageID).last().words, QStringLiteral("200"));
}

TEST_F(BrowserAgentTest, AskAccessAsksOnlyForMoreThanTheChatHas)
{
    EXPECT_EQ(refusal(request(QStringLiteral("ask_access"), json(R"({"access":"drive_any"})"))),
              refused(Kind::failed, "ask_access needs access: \"look\" or \"drive\"."));
    agent.access().setAccess(Access::drive, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
    EXPECT_EQ(result(request(QStringLiteral("ask_access"), json(R"({"access":"look"})"), QStringLiteral("r2"))),
              json(R"({"url":"https://a.example/start","title":"A page","access":"drive"})"));
    EXPECT_TRUE(agent.logOf(pageID).isEmpty());

    // Allowing drive on a sensitive site replaces any-site drive by the site's own entry.
    FakeAgentTab &bank = host.addWeb(server, QStringLiteral("c2"), url("https://my.bank.example/"));
    const QUuid bankID = host.idOf(bank);
    agent.access().setAccess(Access::driveAny, url("https://x.example/"), QStringLiteral("c2"), std::nullopt, false);
    const Result asked = request(QStringLiteral("ask_access"), json(R"({"access":"drive","why":"To pay\nthe bill"})"),
                                 QStringLiteral("r3"), QStringLiteral("c2"));
    ASSERT_TRUE(agent.accessAsks().contains(bankID));
    EXPECT_EQ(agent.accessAsks().value(bankID).why, QStringLiteral("To pay the bill"));
    agent.accessAsks().value(bankID).reply(Answer::allowed);
    testing_support::drainEvents();
    EXPECT_EQ(result(asked).value(QStringLiteral("access")), QStringLiteral("drive"));
    EXPECT_FALSE(agent.access().accessTable().contains(QStringLiteral("c2 *")));
}

TEST_F(BrowserAgentTest, NavigatingWhereTheChatMayNotDriveAsksToOpenThePage)
{
    agent.access().setAccess(Access::look, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
    EXPECT_EQ(refusal(request(QStringLiteral("navigate"), json(R"({"url":"ftp://x.example/"})"))),
              refused(Kind::failed, "Vantle's browser doesn't open ftp://x.example/."));

    const Result refusedOpen = request(QStringLiteral("navigate"), json(R"({"url":"https://b.example/pay"})"),
                                       QStringLiteral("r2"));
    const BrowserAgent::Approval open = agent.approvals().value(pageID);
    EXPECT_TRUE(open.opens);
    EXPECT_TRUE(open.money);
    EXPECT_EQ(open.words, QStringLiteral("Chat c1 wants to open https://b.example/pay"));
    EXPECT_EQ(open.address, std::make_pair(QStringLiteral("Chat c1 wants to open"), url("https://b.example/pay")));
    answerApproval(false);
    EXPECT_EQ(refusal(refusedOpen), refused(Kind::denied, "The person didn't allow opening b.example."));
    EXPECT_EQ(refusal(request(QStringLiteral("navigate"), json(R"({"url":"https://b.example/other"})"), QStringLiteral("r3"))),
              refused(Kind::denied, "The person didn't allow opening b.example a few minutes ago. Don't ask again yet."));
    EXPECT_EQ(page->url, url("https://a.example/start"));

    // Nobody answering ends the question at 310 seconds, as a no that holds nothing off.
    const Result unanswered = request(QStringLiteral("navigate"), json(R"({"url":"https://c.example/"})"), QStringLiteral("r4"));
    advance(309.5);
    EXPECT_FALSE(unanswered->has_value());
    advance(1);
    EXPECT_EQ(refusal(unanswered), refused(Kind::denied, "The person didn't allow opening c.example."));
    const Result asksAgain = request(QStringLiteral("navigate"), json(R"({"url":"https://c.example/"})"), QStringLiteral("r5"));
    ASSERT_TRUE(agent.approvals().contains(pageID));
    // Allowing and not being asked again: the whole site domain opens without a question.
    agent.approvals().value(pageID).onlyHere();
    advance(0.1);
    EXPECT_EQ(result(asksAgain), json(R"({"ok":true,"url":"https://c.example/","title":"A page"})"));
    // The same site again within 3 seconds waits out the rest of them.
    const Result paced = request(QStringLiteral("navigate"), json(R"({"url":"https://www.c.example/x"})"), QStringLiteral("r6"));
    advance(2.5);
    EXPECT_FALSE(paced->has_value());
    advance(0.5);
    EXPECT_EQ(result(paced), json(R"({"ok":true,"url":"https://www.c.example/x","title":"A page"})"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("navigate: Open c.example (not allowed)")));
}

TEST_F(BrowserAgentTest, DownloadApprovalsEndAtTheLimitWhenTheTabClosesOrWhenReplaced)
{
    BrowserItem item = *host.item(pageID);
    auto download = [&](const char *name) {
        auto out = std::make_shared<std::optional<bool>>();
        startTask("a download", [this, out, item, name](TaskHandle) -> QCoro::Task<void> {
            *out = co_await agent.allowsDownload(QString::fromUtf8(name), url("https://a.example/f"), item);
        });
        testing_support::drainEvents();
        return out;
    };
    BrowserItem persons = item;
    persons.fromChat.reset();
    auto own = std::make_shared<std::optional<bool>>();
    startTask("the person's download", [this, own, persons](TaskHandle) -> QCoro::Task<void> {
        *own = co_await agent.allowsDownload(QStringLiteral("mine.zip"), url("https://a.example/f"), persons);
    });
    testing_support::drainEvents();
    EXPECT_EQ(*own, false);
    EXPECT_TRUE(agent.approvals().isEmpty());

    auto first = download("a.zip");
    EXPECT_EQ(agent.approvals().value(pageID).words, QStringLiteral("Chat c1 wants to download a.zip"));
    answerApproval(true);
    EXPECT_EQ(*first, true);

    auto late = download("b.zip");
    advance(309.5);
    EXPECT_FALSE(late->has_value());
    advance(1);
    EXPECT_EQ(*late, false);

    // A newer question in the tab refuses a waiting download, and ends a waiting access ask.
    const Result read = request(QStringLiteral("read"));
    auto replacing = download("c.zip");
    EXPECT_EQ(refusal(read),
              refused(Kind::failed, "The person was asked something newer in this tab, in place of this. It wasn't answered."));
    host.close(pageID);
    time.clock.advanceSeconds(0.25);
    testing_support::drainEvents();
    EXPECT_EQ(*replacing, false);
    EXPECT_EQ(agent.logOf(pageID).last().words, QStringLiteral("Download c.zip"));
    EXPECT_EQ(agent.logOf(pageID).last().outcome, QStringLiteral("not allowed"));
}

TEST_F(BrowserAgentTest, RedirectsAskOnlyBeyondWhatTheChatMayDoAndARefusalReachesTheNextRead)
{
    const BrowserItem item = *host.item(pageID);
    page->sites = {QStringLiteral("a.example")};
    auto go = [&](const char *to) {
        auto out = std::make_shared<std::optional<bool>>();
        startTask("a redirect", [this, out, item, to](TaskHandle) -> QCoro::Task<void> {
            *out = co_await agent.allowsRedirect(url(to), item, page, QStringLiteral("c1"));
        });
        testing_support::drainEvents();
        return out;
    };
    EXPECT_EQ(*go("http://127.0.0.1:3000/"), true);
    EXPECT_EQ(*go("https://login.a.example/"), true);
    EXPECT_EQ(*go("mailto:a@b.example"), true);
    EXPECT_TRUE(page->sites.contains(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(agent.approvals().isEmpty());

    auto card = go("https://tracker.example/next");
    ASSERT_TRUE(agent.approvals().contains(pageID));
    EXPECT_EQ(agent.approvals().value(pageID).why, QStringLiteral("a redirect from a.example"));
    answerApproval(false);
    EXPECT_EQ(*card, false);
    agent.access().setAccess(Access::look, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
    EXPECT_EQ(result(request(QStringLiteral("read"))).value(QStringLiteral("redirect_refused")),
              QStringLiteral("tracker.example"));
    EXPECT_FALSE(result(request(QStringLiteral("read"), {}, QStringLiteral("r2"))).contains(QStringLiteral("redirect_refused")));
    // The person's no holds: the next redirect there is refused without a card.
    EXPECT_EQ(*go("https://tracker.example/again"), false);
    EXPECT_TRUE(agent.approvals().isEmpty());
    // Drive on the target site needs no question.
    agent.access().setAccess(Access::drive, url("https://shop.example/"), QStringLiteral("c1"), std::nullopt, false);
    EXPECT_EQ(*go("https://shop.example/cart"), true);
}

TEST_F(BrowserAgentTest, UseReportsAreSpacedAndNotificationsBringTheAskingTab)
{
    agent.reportActive(pageID, false);
    advance(4.5);
    agent.reportActive(pageID, false);
    advance(1);
    agent.reportActive(pageID, false);
    EXPECT_EQ(host.reported, (QStringList{"c1", "c1"}));

    // While the agent acts in the tab, only the waiting tray's report goes.
    const Result read = request(QStringLiteral("read"));
    advance(5);
    agent.reportActive(pageID, false);
    EXPECT_EQ(host.reported.size(), 2);
    agent.reportActive(pageID, true);
    EXPECT_EQ(host.reported.size(), 3);

    // An ask waits: opening the chat from a notification brings its tab at once.
    agent.openFromNotification(QStringLiteral("c1"));
    EXPECT_EQ(host.revealed.size(), 1);
    agent.stop(pageID);
    // No ask waits: the next ask within 90 seconds brings its tab; one later does not.
    agent.openFromNotification(QStringLiteral("c1"));
    advance(89);
    const Result soon = request(QStringLiteral("click"), json(R"({"ref":"e1"})"), QStringLiteral("r2"));
    EXPECT_EQ(host.revealed.size(), 2);
    agent.stop(pageID);
    agent.openFromNotification(QStringLiteral("c1"));
    advance(91);
    const Result later = request(QStringLiteral("click"), json(R"({"ref":"e1"})"), QStringLiteral("r3"));
    EXPECT_EQ(host.revealed.size(), 2);
    agent.stop(pageID);
    testing_support::drainEvents();
    EXPECT_TRUE(soon->has_value());
    EXPECT_TRUE(later->has_value());
}

TEST_F(BrowserAgentTest, ShowOpensDocumentsAndPagesTheChatMayUseAtOnce)
{
    EXPECT_EQ(refusal(request(QStringLiteral("show"), json(R"({"path":"notes/a.md"})"))),
              refused(Kind::failed, "A path to show is absolute: notes/a.md"));
    EXPECT_EQ(refusal(request(QStringLiteral("show"), json(R"({})"))), refused(Kind::failed, "Show needs a url or a path."));
    const qsizetype before = host.items.size();
    EXPECT_EQ(refusal(request(QStringLiteral("show"), json(R"({"url":"ftp://x.example/f"})"))),
              refused(Kind::failed, "Vantle's browser doesn't open ftp://x.example/f."));
    EXPECT_EQ(host.items.size(), before);

    // A path wins over an address.
    EXPECT_EQ(result(request(QStringLiteral("show"), json(R"({"path":"/srv/notes.md","url":"https://b.example/"})"))),
              json(R"({"tab":"n1","kind":"document","path":"/srv/notes.md","title":"notes.md"})"));
    // A server-local page opens at once, whatever the chat's access.
    const Result opening = request(QStringLiteral("show"), json(R"({"url":"localhost:3000/app"})"), QStringLiteral("r2"));
    // A tab that had not started waits for its first commit, at most 3 seconds.
    advance(2.5);
    EXPECT_FALSE(opening->has_value());
    advance(0.6);
    const QJsonObject local = result(opening);
    EXPECT_EQ(local, json(R"({"tab":"n2","kind":"web","url":"http://localhost:3000/app","title":"localhost:3000"})"));
    FakeAgentTab *shown = nullptr;
    for (const BrowserItem &i : host.items)
        if (i.kind.url == url("http://localhost:3000/app"))
            shown = static_cast<FakeAgentTab *>(host.tab(i.id));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->started);
    EXPECT_EQ(shown->sites, QStringList{QStringLiteral("localhost")});
    EXPECT_TRUE(agent.approvals().isEmpty());
    EXPECT_EQ(host.linked.size(), 2);
}

TEST_F(BrowserAgentTest, ShowOfAPageTheChatMayNotUseWaitsInABlankTabForThePerson)
{
    const Result show = request(QStringLiteral("show"), json(R"({"url":"https://b.example/docs"})"));
    ASSERT_EQ(agent.approvals().size(), 1);
    const BrowserAgent::Approval open = agent.approvals().begin().value();
    const QUuid blankID = open.itemID;
    EXPECT_EQ(open.words, QStringLiteral("Chat c1 wants to open https://b.example/docs"));
    EXPECT_EQ(host.item(blankID)->kind.url, url("about:blank"));
    advance(25);
    const QJsonObject waiting = result(show);
    EXPECT_EQ(waiting.value(QStringLiteral("status")), QStringLiteral("waiting"));
    EXPECT_EQ(
        waiting.value(QStringLiteral("note")),
        QStringLiteral(
            "Waiting for the person to allow opening b.example. They've been asked; the next browser call on this tab waits for their answer."));
    const QJsonArray tabs =
        result(request(QStringLiteral("tabs"), {}, QStringLiteral("r2"))).value(QStringLiteral("tabs")).toArray();
    EXPECT_EQ(tabs.last().toObject(),
              json(R"({"tab":"n1","kind":"web","url":"https://b.example/docs","title":"","access":"off","status":"waiting"})"));

    // A second show of the same page joins the waiting tab; the person's yes answers it.
    const qsizetype before = host.items.size();
    const Result joined = request(QStringLiteral("show"), json(R"({"url":"https://b.example/docs"})"), QStringLiteral("r3"));
    EXPECT_EQ(host.items.size(), before);
    agent.approvals().value(blankID).reply(true);
    advance(0.1);
    EXPECT_EQ(result(joined), json(R"({"tab":"n1","kind":"web","url":"https://b.example/docs","title":"New Tab"})"));
    EXPECT_EQ(host.item(blankID)->kind.url, url("https://b.example/docs"));
    EXPECT_FALSE(host.tab(blankID)->waitingToOpen());
}

TEST_F(BrowserAgentTest, AShowThePersonRefusesClosesItsBlankTabAndTheRefusalComesOnce)
{
    const Result show = request(QStringLiteral("show"), json(R"({"url":"https://b.example/"})"));
    advance(25);
    const QString ref = result(show).value(QStringLiteral("tab")).toString();
    const QUuid blankID = agent.approvals().begin().value().itemID;
    // The next call on the tab waits for the answer; the person says no.
    const Result read = request(QStringLiteral("read"), QJsonObject{{"tab", ref}}, QStringLiteral("r2"));
    agent.approvals().value(blankID).reply(false);
    advance(0.1);
    EXPECT_EQ(refusal(read), refused(Kind::denied, "The person didn't allow opening that page."));
    EXPECT_FALSE(host.item(blankID));
    EXPECT_EQ(host.closed, QStringList{QStringLiteral("New Tab")});
    // The refusal kept for the closed tab is told once; then the tab is simply gone.
    EXPECT_EQ(refusal(request(QStringLiteral("read"), QJsonObject{{"tab", ref}}, QStringLiteral("r3"))),
              refused(Kind::denied, "The person didn't allow opening b.example."));
    EXPECT_EQ(refusal(request(QStringLiteral("read"), QJsonObject{{"tab", ref}}, QStringLiteral("r4"))),
              AgentRefusal(Kind::failed,
                           QStringLiteral("This chat has no tab ") + ref + QStringLiteral(" now: browser_tabs lists them.")));
    // Asking again soon is refused without a tab.
    const qsizetype before = host.items.size();
    EXPECT_EQ(refusal(request(QStringLiteral("show"), json(R"({"url":"https://b.example/x"})"), QStringLiteral("r5"))),
              refused(Kind::denied, "The person didn't allow opening b.example a few minutes ago. Don't ask again yet."));
    EXPECT_EQ(host.items.size(), before);

    // The person sending the blank tab elsewhere ends its question at the next look, with no hold-off.
    const Result other = request(QStringLiteral("show"), json(R"({"url":"https://c.example/"})"), QStringLiteral("r6"));
    const QUuid secondID = agent.approvals().begin().value().itemID;
    host.go(*static_cast<FakeAgentTab *>(host.tab(secondID)), url("https://d.example/"));
    advance(0.5);
    EXPECT_EQ(refusal(other), refused(Kind::denied, "The person didn't allow opening c.example."));
    EXPECT_TRUE(host.item(secondID));
    EXPECT_TRUE(agent.approvals().isEmpty());
    const Result asksAgain = request(QStringLiteral("show"), json(R"({"url":"https://c.example/"})"), QStringLiteral("r7"));
    EXPECT_EQ(agent.approvals().size(), 1);
    agent.stop(agent.approvals().begin().key());
    advance(0.1);
    EXPECT_EQ(refusal(asksAgain), refused(Kind::stopped, "The person pressed Stop."));
}

TEST_F(BrowserAgentTest, TheChatMovingAwayWithdrawsItsWaitingPageOpenWithoutCountingItAsANo)
{
    const Result show = request(QStringLiteral("show"), json(R"({"url":"https://b.example/"})"));
    advance(25);
    ASSERT_TRUE(show->has_value());
    const QUuid blankID = agent.approvals().begin().value().itemID;
    // Another server's chat of the same id leaves it alone.
    agent.moved(otherServer, QStringLiteral("c1"), std::nullopt);
    EXPECT_TRUE(agent.approvals().contains(blankID));
    agent.moved(server, QStringLiteral("c1"), std::nullopt);
    EXPECT_TRUE(agent.approvals().isEmpty());
    EXPECT_FALSE(host.item(blankID));
    // No refusal is kept for the tab, and the site can be asked about again at once.
    const QString ref = result(show).value(QStringLiteral("tab")).toString();
    EXPECT_EQ(refusal(request(QStringLiteral("read"), QJsonObject{{"tab", ref}}, QStringLiteral("r2"))),
              AgentRefusal(Kind::failed,
                           QStringLiteral("This chat has no tab ") + ref + QStringLiteral(" now: browser_tabs lists them.")));
    request(QStringLiteral("show"), json(R"({"url":"https://b.example/"})"), QStringLiteral("r3"));
    EXPECT_EQ(agent.approvals().size(), 1);
}

TEST_F(BrowserAgentTest, ARedirectJoinsAWaitingOpenOfItsHostAndEndsAWaitingAccessAsk)
{
    const BrowserItem item = *host.item(pageID);
    page->sites = {QStringLiteral("a.example")};
    auto go = [&](const char *to) {
        auto out = std::make_shared<std::optional<bool>>();
        startTask("a redirect", [this, out, item, to](TaskHandle) -> QCoro::Task<void> {
            *out = co_await agent.allowsRedirect(url(to), item, page, QStringLiteral("c1"));
        });
        testing_support::drainEvents();
        return out;
    };
    // The access ask waiting in the tab is about the site the page is leaving.
    const Result read = request(QStringLiteral("read"));
    auto leaving = go("https://b.example/next");
    EXPECT_EQ(refusal(read), refused(Kind::denied, "The page went to another site."));
    answerApproval(false);
    EXPECT_EQ(*leaving, false);

    // While the person is asked to open c.example, the page moving on within that host waits for
    // the same answer.
    agent.access().setAccess(Access::look, url("https://a.example/"), QStringLiteral("c1"), std::nullopt, false);
    const Result navigate = request(QStringLiteral("navigate"), json(R"({"url":"https://c.example/"})"), QStringLiteral("r2"));
    const QUuid asked = agent.approvals().value(pageID).id;
    auto within = go("https://c.example/login");
    EXPECT_EQ(agent.approvals().value(pageID).id, asked);
    answerApproval(true);
    EXPECT_EQ(*within, true);
    advance(0.5);
    // The page went on, but the redirect refused before is still untold: the act answers it, once.
    EXPECT_EQ(refusal(navigate), refused(Kind::denied, "The page tried to go on to b.example, and the person didn't allow it."));
    EXPECT_EQ(page->url, url("https://c.example/"));
    EXPECT_FALSE(agent.redirectRefused(pageID).has_value());
    EXPECT_TRUE(page->sites.contains(QStringLiteral("c.example")));
}
