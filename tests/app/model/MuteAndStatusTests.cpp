// Muting notifications (for an hour, until the next 08:00 local time, until turned back on) and
// clearing a mute on time; the update notice: the request, reading replies, the run bookkeeping,
// the banner's and the sheet's texts, the due checks, the addresses offered, and the "Check for
// Updates" row.

#include "ServiceProcess.h"
#include "AppModelFixture.h"

#include "app/model/AppStatus.h"
#include "app/model/DirectUpdates.h"
#include "app/model/MuteExpiry.h"
#include "app/model/NotificationMute.h"
#include "app/model/UpdateCheck.h"
#include "core/AppEnvironment.h"
#include "core/push/PushMute.h"
#include "testing/HttpDouble.h"

#include <QFile>
#include <QUrlQuery>

namespace app_model_test {
namespace {

// Tests the mute and the update notice on a manual clock, over settings in a temporary folder.
// MuteTest sets a mute's end, moves the clock and reads back the stored value, the labels and the
// ends passed to the sharing callback; isMuted() compares times, while MuteExpiry removes a mute
// that has ended. StatusTest gives AppStatus a canned reply and records the requests, apart from
// two tests that use real HTTP. Objects made within one test share its Defaults, so building a
// second one stands for the next launch.
const QString mutedKey = QStringLiteral("notifications.mutedUntil");

// Reads text such as 2024-05-01T14:30:00: the first ten characters are the date, and mid(11) skips
// the T. The wall time is taken in the given zone and not the machine's, so in Berlin this example
// is 12:30 UTC.
Date local(const QString &text, const QTimeZone &zone)
{
    return Date::fromQDateTime(QDateTime(QDate::fromString(text.left(10), Qt::ISODate),
                                         QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")), zone));
}

class MuteTest : public ::testing::Test {
protected:
    // Must stay above defaults: members are initialized in the order they are declared, and the
    // path of the settings file is taken from this folder.
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    ScopedManualClock time{};
    // One entry per call of the sharing callback, with an empty entry when the mute is removed.
    QList<std::optional<Date>> shared;
    QTimeZone berlin{"Europe/Berlin"};

    // Zone and locale are fixed, so that the next 08:00 and texts such as "15:30" do not depend on
    // the machine running the test. Each call reads the same defaults afresh.
    std::unique_ptr<NotificationMute> mute()
    {
        auto m = std::make_unique<NotificationMute>(defaults, [this](const std::optional<Date> &until) { shared << until; });
        m->zone = berlin;
        m->locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        return m;
    }
    void at(const QString &text) { time.clock.setNow(local(text, berlin)); }
    // Events are drained after the clock has moved, so that a wait that has run out does its work
    // before the next check.
    void advance(double s)
    {
        time.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
};

TEST_F(MuteTest, AnHourIsStoredSharedAndClearedHalfASecondAfterItEnds)
{
    at(QStringLiteral("2024-05-01T14:30:00"));
    auto m = mute();
    // Made before the mute is chosen, so it has to notice a mute that begins during its lifetime.
    MuteExpiry expiry(*m);
    m->choose(int(NotificationMute::Choice::hour));
    // The clock has not moved since choose(), so this is the very end it worked out: 14:30 plus
    // 3600 s, or 15:30.
    const Date end = time.clock.now().addingSeconds(3600);
    EXPECT_EQ(defaults.doubleValue(mutedKey), end.secondsSinceReferenceDate);
    EXPECT_EQ(shared, QList<std::optional<Date>>{end});
    EXPECT_TRUE(m->isMuted(time.clock.now()));
    EXPECT_EQ(m->bellLook(time.clock.now()).help, QStringLiteral("Muted until 15:30"));
    EXPECT_EQ(m->menuLook(time.clock.now()).symbol, QStringLiteral("bell.slash"));

    advance(3600);
    // Over, and shown as such, though not cleared yet.
    EXPECT_FALSE(m->isMuted(time.clock.now()));
    EXPECT_EQ(m->bellLook(time.clock.now()).title, QStringLiteral("Mute Notifications"));
    EXPECT_TRUE(defaults.contains(mutedKey));
    // An end is exclusive: at 15:30:00 the mute no longer counts, but the key is removed only at
    // 15:30:00.5. The removal is shared as well, as an empty end.
    advance(0.5);
    EXPECT_FALSE(defaults.contains(mutedKey));
    EXPECT_FALSE(m->until().has_value());
    EXPECT_EQ(shared.last(), std::nullopt);
}

TEST_F(MuteTest, UntilEightInTheMorningEndsAtTheNextEightOClockLocalTime)
{
    struct Case {
        const char *chosenAt;
        const char *ends;
    };
    // At 07:59 the mute lasts one minute, but at 08:00 sharp the next eight o'clock is tomorrow's.
    // Over the two nights when the clocks change, 22:00 to 08:00 is 9 and 11 real hours instead of
    // 10, so adding a fixed number of hours would miss the end.
    const Case cases[] = {
        {"2024-05-01T23:10:00", "2024-05-02T08:00:00"},
        {"2024-05-02T07:59:00", "2024-05-02T08:00:00"},
        {"2024-05-02T08:00:00", "2024-05-03T08:00:00"},
        {"2024-03-30T22:00:00", "2024-03-31T08:00:00"}, // the clocks go forward that night
        {"2024-10-26T22:00:00", "2024-10-27T08:00:00"}, // and back
    };
    auto m = mute();
    for (const Case &c : cases) {
        // The cases are not in order of time, so the clock also jumps back. No MuteExpiry exists
        // yet, and each choice simply replaces the one before.
        at(QString::fromLatin1(c.chosenAt));
        m->choose(int(NotificationMute::Choice::morning));
        EXPECT_EQ(m->until(), local(QString::fromLatin1(c.ends), berlin)) << c.chosenAt;
    }

    // Chosen at 23:10: muted until 08:00 and cleared just after, on the manual clock.
    at(QStringLiteral("2024-05-01T23:10:00"));
    m->choose(int(NotificationMute::Choice::morning));
    EXPECT_EQ(m->labelNow(), QStringLiteral("Muted until 08:00"));
    // This time the mute is already running, so the expiry has to take up an end that was chosen
    // before it was made.
    MuteExpiry expiry(*m);
    // 23:10 plus 8 h 49 min is 07:59, still muted. The next 60.5 s lead to 08:00:00.5, half a
    // second past the end, when the mute is cleared.
    advance(8 * 3600 + 49 * 60);
    EXPECT_TRUE(m->isMuted(time.clock.now()));
    advance(60.5);
    EXPECT_FALSE(m->until().has_value());
    EXPECT_FALSE(defaults.contains(mutedKey));
}

TEST_F(MuteTest, IndefinitelyStartsNoWaitAndLastsUntilUnmuted)
{
    auto m = mute();
    MuteExpiry expiry(*m);
    m->choose(int(NotificationMute::Choice::indefinitely));
    EXPECT_FALSE(expiry.waiting());
    EXPECT_EQ(m->labelNow(), QStringLiteral("Muted"));
    EXPECT_EQ(m->bellLook(time.clock.now()).title, QStringLiteral("Notifications Muted"));
    advance(10 * 365 * 86400.0);
    EXPECT_TRUE(m->mutedNow());

    // The next launch reads it back; "Unmute" removes it and shares none.
    auto again = mute();
    EXPECT_TRUE(again->mutedNow());
    // Drops the end shared by choose(), so the single empty entry below is the one from unmute().
    shared.clear();
    again->unmute();
    EXPECT_FALSE(defaults.contains(mutedKey));
    EXPECT_EQ(shared, QList<std::optional<Date>>{std::nullopt});
}

TEST_F(MuteTest, AMuteThatEndedWhileTheAppWasNotRunningIsClearedWhenAViewShows)
{
    // Written straight into the settings, as a mute left by an earlier run that ended a minute
    // ago.
    defaults.setDouble(mutedKey, time.clock.now().addingSeconds(-60).secondsSinceReferenceDate);
    auto m = mute();
    EXPECT_FALSE(m->mutedNow());
    EXPECT_TRUE(shared.isEmpty()); // reading it shares nothing
    {
        // Making the expiry is enough to clear the mute. The checks stay inside the scope because
        // its destruction clears an ended mute too and would hide which of the two did it.
        MuteExpiry expiry(*m);
        EXPECT_FALSE(defaults.contains(mutedKey));
        EXPECT_EQ(shared, QList<std::optional<Date>>{std::nullopt});
    }

    // Something else than a date under the key is no mute.
    defaults.setString(mutedKey, QStringLiteral("tomorrow"));
    EXPECT_FALSE(mute()->until().has_value());
}

TEST_F(MuteTest, AViewGoingOrItsWindowBecomingActiveClearsAnEndedMute)
{
    auto m = mute();
    auto expiry = std::make_unique<MuteExpiry>(*m);
    m->setUntil(time.clock.now().addingSeconds(10));
    time.clock.setNow(time.clock.now().addingSeconds(20)); // time passed without the timer firing
    expiry->sceneActivated();
    EXPECT_FALSE(m->until().has_value());

    m->setUntil(time.clock.now().addingSeconds(10));
    time.clock.setNow(time.clock.now().addingSeconds(20));
    // The expiry clears the mute while it is being destroyed, so the NotificationMute it refers to
    // has to outlive it.
    expiry.reset();
    EXPECT_FALSE(m->until().has_value());
}

// Quiet lasts up to the end but not at it: one second before is quiet, the end itself is not. A
// mute without an end is an ordinary date beyond the year 3000, so the same comparison serves for
// it.
TEST(PushMute, TheSharedEndIsReadBackAndNoneRemovesIt)
{
    const Date end = Date::fromReference(800000000);
    PushMute::save(end);
    EXPECT_EQ(PushMute::load(), end);
    EXPECT_TRUE(PushMute::quiets(PushMute::load(), end.addingSeconds(-1)));
    EXPECT_FALSE(PushMute::quiets(PushMute::load(), end));
    PushMute::save(std::nullopt);
    EXPECT_FALSE(PushMute::load().has_value());
    EXPECT_GT(PushMute::indefinitely(), Date::fromQDateTime(QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::UTC)));
}

// ---- The update notice ----

class StatusTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    ScopedManualClock time{};
    // Read when fetch runs and not when the AppStatus is made, so a test can change it between two
    // checks of the same object.
    HttpResponse reply{200, R"({"update":"none"})"};
    bool unreachable = false;
    QList<HttpRequest> sent;

    // Each call acts as a launch of the given version and build, reading what earlier objects left
    // in the settings.
    std::unique_ptr<AppStatus> status(const QString &version = QStringLiteral("2.1"), const QString &build = QStringLiteral("87"))
    {
        auto s = std::make_unique<AppStatus>(defaults, QStringLiteral("linux"), version, build,
                                             QUrl(QStringLiteral("https://service.example.com/base/")));
        // The request is taken by value, so it lives in the coroutine's frame. The captured
        // pointer lives in the lambda itself, which is why the AppStatus holding it must stay
        // until the task has finished.
        s->fetch = [this](HttpRequest request) -> QCoro::Task<HttpResponse> {
            // Recorded before the failure is thrown, so an attempt that reaches nobody counts as
            // sent too.
            sent << request;
            if (unreachable)
                throw HttpFailure("no route to host");
            // A copy: g++ 12 moves from a member named in co_return.
            HttpResponse answer = reply;
            co_return answer;
        };
        return s;
    }
    std::optional<AppStatus::Answer> check(AppStatus &s, const QByteArray &body, int code = 200)
    {
        reply = {code, body};
        return testing_support::wait(s.check());
    }
};

TEST_F(StatusTest, TheRequestAsksForThisPlatformVersionAndBuild)
{
    auto s = status();
    const HttpRequest r = s->request();
    EXPECT_EQ(r.method, "GET");
    // The service may live below a path: base/ stays in front of v1/app-status.
    EXPECT_EQ(r.url.toString(),
              QStringLiteral("https://service.example.com/base/v1/app-status?platform=linux&version=2.1&build=87"));
    EXPECT_EQ(r.headers, (QList<std::pair<QByteArray, QByteArray>>{{"Accept", "application/json"}}));
    EXPECT_EQ(r.timeout, seconds(10));
    EXPECT_TRUE(r.ignoreCache);
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(StatusTest, TheRealClientReachesTheService)
{
    HttpDouble service;
    service.answer = [](const HttpDouble::Request &) {
        return HttpDouble::Reply{200, R"({"update":"suggested","version":"3.0"})"};
    };
    // fetch is left as the constructor set it, so the request really goes over HTTP to the double.
    AppStatus s(defaults, QStringLiteral("linux"), QStringLiteral("2.1"), QStringLiteral("87"),
                service.base(QStringLiteral("svc/")));
    const auto outcome = testing_support::wait(s.checkNow());
    ASSERT_EQ(service.requests.size(), 1);
    EXPECT_EQ(service.requests[0].target, "/svc/v1/app-status?platform=linux&version=2.1&build=87");
    EXPECT_EQ(service.requests[0].headers.value("accept"), "application/json");
    EXPECT_EQ(outcome.kind, AppStatus::CheckOutcome::Kind::offered);
    EXPECT_EQ(s.bannerText(), QStringLiteral("Vantle 3.0 is available"));
}

TEST_F(StatusTest, TheRealServiceAnswersTheCheck)
{
    // The service as people run it: over TLS with its own certificate, named by the address with
    // its pin that the person gives the app. The operator has put no update notice in its data
    // folder yet.
    ServiceProcess service({QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(service.listening());
    ASSERT_FALSE(service.pin().isEmpty());
    AppEnvironment::setAccountServiceAddress(service.address());
    // An empty base makes the AppStatus take its address from AppEnvironment, and it does so at
    // each check; the later change of address therefore reaches this same object.
    AppStatus s(defaults, QStringLiteral("linux"), QStringLiteral("2.1"), QStringLiteral("87"), QUrl());
    EXPECT_EQ(testing_support::wait(s.checkNow()).kind, AppStatus::CheckOutcome::Kind::upToDate);
    EXPECT_FALSE(s.bannerText().has_value());

    // The operator's notice, as they wrote it.
    {
        // Written while the service is running, so the next check has to see the notice without a
        // restart.
        QFile notice(service.dataFolder() + QStringLiteral("/app-status.json"));
        ASSERT_TRUE(notice.open(QIODevice::WriteOnly));
        notice.write(R"({"update":"suggested","version":"3.0","url":"https://example.com/vantle"})");
    }
    const auto offered = testing_support::wait(s.checkNow());
    EXPECT_EQ(offered.kind, AppStatus::CheckOutcome::Kind::offered);
    EXPECT_EQ(offered.links, QList<QUrl>{QUrl(QStringLiteral("https://example.com/vantle"))});
    EXPECT_EQ(s.bannerText(), QStringLiteral("Vantle 3.0 is available"));

    // A certificate that is not the pinned one is not asked at all.
    QString wrongPin = service.address();
    // Changes the last four characters of the address. If they are 0000 already they become 1111,
    // so the result differs from the real address in either case.
    wrongPin.replace(wrongPin.size() - 4, 4,
                     wrongPin.endsWith(QStringLiteral("0000")) ? QStringLiteral("1111") : QStringLiteral("0000"));
    AppEnvironment::setAccountServiceAddress(wrongPin);
    EXPECT_EQ(testing_support::wait(s.checkNow()).kind, AppStatus::CheckOutcome::Kind::failed);
    // The address is shared by the whole test program and would otherwise reach the tests that
    // follow.
    AppEnvironment::setAccountServiceAddress({});
}

TEST_F(StatusTest, WithoutAServiceNamedNothingIsAsked)
{
    // An address can come from this setting or from the environment variable, so both are removed
    // first.
    Defaults::shared().remove(QStringLiteral("account.serviceAddress"));
    qunsetenv("VANTLE_SERVICE_BASE");
    AppStatus s(defaults, QStringLiteral("linux"), QStringLiteral("2.1"), QStringLiteral("87"), QUrl());
    s.fetch = [this](HttpRequest request) -> QCoro::Task<HttpResponse> {
        sent << request;
        HttpResponse answer = reply;
        co_return answer;
    };
    EXPECT_TRUE(s.base().isEmpty());
    EXPECT_FALSE(testing_support::wait(s.check()).has_value());
    EXPECT_EQ(testing_support::wait(s.checkNow()).kind, AppStatus::CheckOutcome::Kind::failed);
    EXPECT_TRUE(sent.isEmpty());
    // Nothing was attempted, so no check time is kept. A request that fails does set one.
    EXPECT_FALSE(s.checkedAt().has_value());

    // Named later, it is asked there.
    AppEnvironment::setAccountServiceAddress(QStringLiteral("https://svc.invalid/v/"));
    ASSERT_TRUE(testing_support::wait(s.check()).has_value());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].url.toString(), QStringLiteral("https://svc.invalid/v/v1/app-status?platform=linux&version=2.1&build=87"));
    AppEnvironment::setAccountServiceAddress({});
}

TEST_F(StatusTest, RepliesAreReadMemberByMember)
{
    using U = AppStatus::Update;
    struct Case {
        const char *body;
        std::optional<U> update;
    };
    // The update member decides if it holds text, even text that is not a known word: "Required"
    // with a capital is read as none and not as required. Null or a number there passes the choice
    // on to state. A reply with neither member, or one that is no JSON object, gives no answer at
    // all.
    const Case cases[] = {
        {R"({"state":"required"})", U::required},
        {R"({"update":"Required"})", U::none},
        {R"({"update":null,"state":"suggested"})", U::suggested},
        {R"({"update":3,"state":"required"})", U::required},
        {R"({"update":"later"})", U::none},
        {R"({})", std::nullopt},
        {R"(["required"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto answer = AppStatus::Answer::fromReply(c.body);
        EXPECT_EQ(answer.has_value(), c.update.has_value()) << c.body;
        if (answer && c.update) {
            EXPECT_EQ(answer->update, *c.update) << c.body;
        }
    }
    // A version of blanks counts as absent and a url that is not text is dropped, but the message
    // keeps its spaces and line break here; they are trimmed only for the banner.
    const auto answer = AppStatus::Answer::fromReply(R"({"update":"suggested","version":"  \n","message":" hi\n","url":7})");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->version.has_value());
    EXPECT_EQ(answer->message, QStringLiteral(" hi\n"));
    EXPECT_FALSE(answer->url.has_value());
}

TEST_F(StatusTest, TheRunLabelTellsWhetherTheAppWasJustUpdated)
{
    struct Case {
        const char *what;
        std::optional<QString> lastRun;
        bool checkedBefore;
        std::optional<QString> justUpdated;
    };
    // The label is the version with the build in brackets. If only the build differs, the result
    // names both, as 2.1 (87); if the version differs, the version alone. Without a label, an
    // earlier check time still tells an update from a first run.
    const QList<Case> cases{
        {"first run", std::nullopt, false, std::nullopt},
        {"same build", QStringLiteral("2.1 (87)"), true, std::nullopt},
        {"new build of the same version", QStringLiteral("2.1 (86)"), true, QStringLiteral("2.1 (87)")},
        {"new version", QStringLiteral("2.0 (80)"), true, QStringLiteral("2.1")},
        {"checked before, no label", std::nullopt, true, QStringLiteral("2.1")},
    };
    for (const Case &c : cases) {
        // Making an AppStatus writes the label, so what the previous case left has to go before
        // this one is prepared.
        defaults.remove(QStringLiteral("appStatus.lastRun"));
        defaults.remove(QStringLiteral("appStatus.checkedAt"));
        if (c.lastRun)
            defaults.setString(QStringLiteral("appStatus.lastRun"), *c.lastRun);
        if (c.checkedBefore)
            defaults.setDouble(QStringLiteral("appStatus.checkedAt"), 1000);
        EXPECT_EQ(status()->justUpdated(), c.justUpdated) << c.what;
        EXPECT_EQ(defaults.stringValue(QStringLiteral("appStatus.lastRun")), QStringLiteral("2.1 (87)")) << c.what;
    }
}

TEST_F(StatusTest, AnswersAreKeptForThisVersionAndShownAsBannerOrSheet)
{
    auto s = status();
    check(*s, R"({"update":"none"})");
    // The reply is stored, but an answer of none is not handed out as an answer.
    EXPECT_FALSE(s->answer().has_value());
    EXPECT_TRUE(defaults.contains(QStringLiteral("appStatus.answer")));
    EXPECT_FALSE(status()->answer().has_value()); // none is not loaded at the next start
    EXPECT_EQ(testing_support::wait(s->checkNow()).kind, AppStatus::CheckOutcome::Kind::upToDate);

    // The member with a leading space in its name is not read and the blank version counts as
    // none, so the banner uses its text without a number.
    check(*s, R"({"update":"suggested"," version":"x","version":" \t"})");
    EXPECT_EQ(s->bannerText(), QStringLiteral("A new version of Vantle is available."));
    // A message from the service takes the place of the version text, trimmed of its outer blanks.
    check(*s, R"({"update":"suggested","version":"3.0","message":"  Faster chats.\n"})");
    EXPECT_EQ(s->bannerText(), QStringLiteral("Faster chats."));
    EXPECT_FALSE(s->updateRequired());

    // Dismissed for 3.0: gone until another version is offered.
    s->dismiss();
    EXPECT_FALSE(s->bannerText().has_value());
    EXPECT_EQ(defaults.stringValue(QStringLiteral("appStatus.dismissedVersion")), QStringLiteral("3.0"));
    // The dismissal belongs to the version and not to the answer, so offering 3.0 again stays
    // hidden even though its message is gone.
    check(*s, R"({"update":"suggested","version":"3.0"})");
    EXPECT_FALSE(s->bannerText().has_value());
    check(*s, R"({"update":"suggested","version":"3.1"})");
    EXPECT_EQ(s->bannerText(), QStringLiteral("Vantle 3.1 is available"));

    // A required update has its own text and no banner, and it applies although the version
    // dismissed before is still stored.
    check(*s, R"({"update":"required"})");
    EXPECT_TRUE(s->updateRequired());
    EXPECT_FALSE(s->bannerText().has_value());
    EXPECT_EQ(s->requiredText(), QStringLiteral("This version of Vantle is no longer supported. Update to keep using it."));
    EXPECT_TRUE(status()->updateRequired());                       // kept for 2.1
    EXPECT_FALSE(status(QStringLiteral("2.2"))->updateRequired()); // not for another version
}

TEST_F(StatusTest, AFailedCheckKeepsTheAnswerButCountsForTheSpacing)
{
    auto s = status();
    check(*s, R"({"update":"required"})");
    struct Case {
        const char *what;
        int code;
        QByteArray body;
        bool unreachable;
    };
    // Four ways to fail: an empty 204, an error status, a reply without the deciding member, and
    // no connection. The body of the 500 says none and would lift the required update if it were
    // read in spite of its status.
    const QList<Case> cases{{"204", 204, {}, false},
                            {"500", 500, R"({"update":"none"})", false},
                            {"no member", 200, R"({"message":"hi"})", false},
                            {"no answer", 200, {}, true}};
    for (const Case &c : cases) {
        // Moves the clock for each case, so the check time compared below can only be that of the
        // latest attempt.
        time.clock.advanceSeconds(10);
        unreachable = c.unreachable;
        EXPECT_FALSE(check(*s, c.body, c.code).has_value()) << c.what;
        EXPECT_TRUE(s->updateRequired()) << c.what;
        EXPECT_EQ(s->checkedAt(), time.clock.now()) << c.what;
    }
    unreachable = false;

    // Due checks: not within 14400 s, then again; a check time in the future makes it due.
    const int before = int(sent.size());
    time.clock.advanceSeconds(100);
    testing_support::wait(s->refreshIfDue(false));
    EXPECT_EQ(int(sent.size()), before);
    // Passing true skips the spacing, only 100 s after the last check. The count of 14400 s then
    // starts anew from this request: 14399 s later nothing is sent, and one second after that a
    // request goes out.
    testing_support::wait(s->refreshIfDue(true));
    EXPECT_EQ(int(sent.size()), before + 1);
    time.clock.advanceSeconds(14399);
    testing_support::wait(s->refreshIfDue(false));
    EXPECT_EQ(int(sent.size()), before + 1);
    time.clock.advanceSeconds(1);
    testing_support::wait(s->refreshIfDue(false));
    EXPECT_EQ(int(sent.size()), before + 2);
    // The last check now lies an hour ahead. If that did not count as due, setting the clock back
    // would hold checks off for 3600 + 14400 s, or five hours.
    time.clock.setNow(time.clock.now().addingSeconds(-3600));
    testing_support::wait(s->refreshIfDue(false));
    EXPECT_EQ(int(sent.size()), before + 3);
    // A check already running: none beside it.
    s->setChecking(true);
    // Even true does not get past a check that is already running.
    testing_support::wait(s->refreshIfDue(true));
    EXPECT_EQ(int(sent.size()), before + 3);
}

TEST_F(StatusTest, OnlyAnHttpsAddressTheServiceNamesIsOffered)
{
    auto s = status();
    struct Case {
        const char *body;
        QList<QUrl> links;
    };
    // Plain http, a file address and an address that does not parse give the same result as no
    // address at all: an empty list, and canOpenUpdate() false.
    const QList<Case> cases{
        {R"({"update":"suggested","url":"https://example.com/vantle/download"})", {QUrl("https://example.com/vantle/download")}},
        {R"({"update":"suggested","url":"http://example.com/vantle"})", {}},
        {R"({"update":"suggested","url":"file:///etc/passwd"})", {}},
        {R"({"update":"suggested","url":"https://exa mple.com/%%"})", {}},
        {R"({"update":"suggested"})", {}},
    };
    for (const Case &c : cases) {
        check(*s, c.body);
        EXPECT_EQ(s->storeURLs(), c.links) << c.body;
        EXPECT_EQ(s->canOpenUpdate(), !c.links.isEmpty()) << c.body;
    }
}

TEST_F(StatusTest, TheCheckForUpdatesRow)
{
    auto s = status();
    UpdateCheck row(s.get());
    QList<QUrl> opened;
    // Stays false, so the opener refuses what it is given; even so, the row says nothing in the
    // case where an address was offered.
    bool taken = false;
    row.openURL = [&](const QUrl &url) {
        opened << url;
        return taken;
    };
    struct Case {
        const char *what;
        QByteArray body;
        bool unreachable;
        QString said;
        int opened;
    };
    const QList<Case> cases{
        {"up to date", R"({"update":"none"})", false, QStringLiteral("Vantle is up to date"), 0},
        {"failed", {}, true, QStringLiteral("Couldn't check for updates. Try again later."), 0},
        {"offered with an address", R"({"update":"suggested","url":"https://example.com/dl"})", false, QString(), 1},
        {"offered without one", R"({"update":"required"})", false,
         QStringLiteral("A new version is available from your package manager."), 0},
    };
    for (const Case &c : cases) {
        opened.clear();
        reply = {200, c.body};
        unreachable = c.unreachable;
        testing_support::wait(row.run());
        // Checked for the unreachable service too: a failure must not leave the row marked as
        // checking.
        EXPECT_FALSE(row.checking()) << c.what;
        EXPECT_EQ(row.said(), c.said) << c.what;
        EXPECT_EQ(opened.size(), c.opened) << c.what;
    }
    // The addresses are offered in order until one is taken.
    QList<QUrl> tried;
    // The first address is refused and the second taken, so the third is not tried.
    openUpdateLinks({QUrl("https://a.example/"), QUrl("https://b.example/"), QUrl("https://c.example/")}, [&](const QUrl &url) {
        tried << url;
        return url.host() == QLatin1String("b.example");
    });
    EXPECT_EQ(tried, (QList<QUrl>{QUrl("https://a.example/"), QUrl("https://b.example/")}));
}

} // namespace
} // namespace app_model_test
