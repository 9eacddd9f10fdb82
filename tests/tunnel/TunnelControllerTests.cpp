// The tunnel controller: starting the VPN with its configuration and options, following the
// helper's status and report, the one retry after a failed start or a fall while connecting,
// works queued in call order, polling by window visibility, taking up a kept configuration, and
// the sidebar's VPN rows.

#include "TunnelFixture.h"

#include "tunnel/ApprovalCard.h"

#include <QJsonArray>

namespace tunnel_test {
namespace {

using Phase = TunnelController::Phase;
using testing_support::FakeTunnelConnection;

// The error is wrapped as an exception_ptr so that the fake system can hold it and raise it from a
// later start. The number goes into the text, so a test with two failures can tell which one is
// shown. By default the error lies in the VPN domain, where the refused-configuration code is
// looked for.
std::exception_ptr startError(int code, const QString &domain = QString::fromLatin1(TunnelSystemError::vpnDomain))
{
    return std::make_exception_ptr(TunnelSystemError(domain, code, QStringLiteral("start error %1").arg(code)));
}

class TunnelControllerTest : public TunnelFixture {};

TEST_F(TunnelControllerTest, StartsTheHelperWithTheWorkAndFollowsItsStatus)
{
    const QUuid a = QUuid::createUuid();
    TunnelWork work = routeWork(a, TunnelPlan::Mode::network);
    run(controller->apply(work));

    ASSERT_EQ(system.starts.size(), 1);
    // The work travels twice, inside the kept configuration and under "work" in the start options,
    // and both copies must decode to the same work.
    const auto &[configuration, options] = system.starts.first();
    EXPECT_TRUE(TunnelController::isOwnTunnelConfiguration(configuration));
    EXPECT_EQ(configuration.serverAddress, QStringLiteral("a.example"));
    EXPECT_EQ(configuration.localizedDescription, QStringLiteral("Vantle (download)"));
    EXPECT_EQ(TunnelWork::fromJson(configuration.providerConfiguration), work);
    EXPECT_EQ(TunnelWork::fromJson(options.value(u"work")), work);
    EXPECT_EQ(system.kept, configuration);
    EXPECT_EQ(direct->serverID(), a);
    EXPECT_EQ(direct->mode(), TunnelPlan::Mode::network);
    // The phase stays at connecting until the test plays the next status; a start that returned
    // without an error is not yet a running VPN.
    EXPECT_EQ(controller->phase(), Phase::connecting);
    EXPECT_EQ(controller->choice(a), TunnelPlan::Mode::network) << "the choice shows while connecting";

    TunnelReport report;
    report.running = report.routed = true;
    report.bytesIn = 1536;
    // The report is captured by reference, so changing bytesIn further down changes what the next
    // poll receives without setting a new answer.
    system.fake.answer = [&](const TunnelMessage &) { return std::optional(report); };
    status(TunnelConnection::connected);
    EXPECT_EQ(controller->phase(), Phase::on);
    EXPECT_EQ(controller->choice(a), TunnelPlan::Mode::network);
    EXPECT_FALSE(controller->choice(QUuid::createUuid()).has_value());
    // The first poll goes at once; the report is kept.
    EXPECT_EQ(system.fake.kinds(), QStringList{QStringLiteral("status")});
    EXPECT_EQ(controller->report(), report);

    // An unchanged report tells nobody; a new one does.
    int told = 0;
    QObject::connect(controller.get(), &TunnelController::reportChanged, [&] { ++told; });
    // One second brings the second poll. Its report equals the kept one, so the count of messages
    // grows from 1 to 2 while the signal stays silent.
    advance(1);
    EXPECT_EQ(system.fake.kinds().size(), 2);
    EXPECT_EQ(told, 0);
    report.bytesIn = 4096;
    advance(1);
    EXPECT_EQ(told, 1);

    // A stop the app asked for passes through disconnecting and shows no failure.
    run(controller->apply(TunnelWork{}));
    EXPECT_EQ(system.fake.stops, 1);
    EXPECT_EQ(system.removes, 0) << "an idle work keeps the configuration";
    // With the stop already asked for, this status ends the run cleanly: the work and the report
    // are dropped and neither problem() nor failure() is set.
    status(TunnelConnection::disconnected);
    EXPECT_EQ(controller->phase(), Phase::off);
    EXPECT_FALSE(controller->report().has_value());
    EXPECT_TRUE(controller->work().isIdle());
    EXPECT_FALSE(controller->problem().has_value());
    EXPECT_FALSE(direct->failure().has_value());
    // The count is taken once the VPN is off. At the one-second pace a poll loop that outlived the
    // stop would add messages during the next five seconds.
    const qsizetype polled = system.fake.sent.size();
    advance(5);
    EXPECT_EQ(system.fake.sent.size(), polled) << "no polling while off";
}

TEST_F(TunnelControllerTest, ReadsEveryConnectionStatusAsAPhase)
{
    // Plain numbers are used because the phase is read from the system's raw status. 0, 1, 6 and
    // 42 all read as off, so a number without a phase of its own is never taken for a running VPN.
    const std::pair<int, Phase> table[] = {{0, Phase::off}, {1, Phase::off},          {2, Phase::connecting},
                                           {3, Phase::on},  {4, Phase::reconnecting}, {5, Phase::disconnecting},
                                           {6, Phase::off}, {42, Phase::off}};
    for (const auto &[raw, phase] : table)
        EXPECT_EQ(TunnelController::phaseOf(raw), phase) << raw;
}

// Without a plan there is no exit hop to name, so the server address and the server ID come from
// the first hop of the first served entry. The mode belongs to the plan and stays empty. The
// entry's name "box" differs from its host, which shows that the host is the one used.
TEST_F(TunnelControllerTest, AServedOnlyStartNamesItsFirstEntry)
{
    const QUuid s = QUuid::createUuid();
    TunnelWork work;
    work.served = {TunnelWork::Served{s,
                                      QStringLiteral("box"),
                                      {hopTo(s, QStringLiteral("jump.example"))},
                                      {TunnelWork::Forward{QUuid::createUuid(), 5173, QStringLiteral("localhost"), 5173}}}};
    run(controller->apply(work));
    ASSERT_EQ(system.starts.size(), 1);
    EXPECT_EQ(system.starts.first().first.serverAddress, QStringLiteral("jump.example"));
    EXPECT_EQ(direct->serverID(), s);
    EXPECT_FALSE(direct->mode().has_value());
}

TEST_F(TunnelControllerTest, AWorkAppliedWhileConnectingIsSentOnceUpAfterTheLogins)
{
    // Both works go to the same server and differ only in mode, so the mode tells which of them
    // reaches the helper.
    const QUuid a = QUuid::createUuid();
    run(controller->apply(routeWork(a)));
    TunnelWork next = routeWork(a, TunnelPlan::Mode::network);
    run(controller->apply(next));
    // The second apply neither starts the VPN again nor sends a message. It has to wait, because
    // the helper is not up yet to take one.
    EXPECT_EQ(system.starts.size(), 1);
    EXPECT_TRUE(system.fake.sent.isEmpty());

    status(TunnelConnection::connected);
    const QStringList kinds = system.fake.kinds();
    ASSERT_GE(kinds.size(), 3);
    // indexOf finds the first message of each kind, and the work must come directly after the
    // logins, for example at 1 when they are at 0. The helper then has the logins before it gets
    // the hops that need them.
    EXPECT_EQ(kinds.indexOf(QStringLiteral("logins")) + 1, kinds.indexOf(QStringLiteral("work")));
    EXPECT_EQ(std::get<TunnelMessage::Work>(system.fake.sent[kinds.indexOf(QStringLiteral("work"))].kind).work, next);
}

TEST_F(TunnelControllerTest, AFailedStartIsTriedOnceMoreFromScratch)
{
    // Each start uses up one of the listed errors, and a start that finds none left succeeds. The
    // controller's problem is the bare text, while the failure is the state the approval card is
    // built from, so the two are given separately.
    struct Case {
        const char *what;
        QList<std::exception_ptr> errors;
        int starts;
        std::optional<QString> problem;
        std::optional<MacVPNApproval::State> failure;
    };
    const Case cases[] = {
        {"a second try that goes", {startError(1)}, 2, std::nullopt, std::nullopt},
        {"two failures: shown",
         {startError(1), startError(2)},
         2,
         QStringLiteral("start error 2"),
         MacVPNApproval::State::failed(QStringLiteral("Vantle's VPN didn't start: start error 2"))},
        {"a refused configuration: no retry",
         {startError(TunnelSystemError::configurationWriteFailed)},
         1,
         QStringLiteral("Vantle couldn't keep its VPN configuration. Check that its folder can be written, then try again."),
         MacVPNApproval::State::of(MacVPNApproval::State::Kind::configurationDenied)},
    };
    // Only the controller and the direct tunnel are new in each round. The fake system lives
    // through the whole test, so its counters, errors and status are put back by hand, and the
    // status before make() so that the new controller begins with the VPN off.
    for (const Case &c : cases) {
        system.starts.clear();
        system.startErrors = c.errors;
        system.removes = 0;
        system.fake.setStatus(TunnelConnection::disconnected);
        make();
        run(controller->apply(routeWork(QUuid::createUuid())));
        EXPECT_EQ(system.starts.size(), c.starts) << c.what;
        // Two starts mean one removal between them, and a single start means none. A refused
        // configuration therefore leaves the removal count at 0.
        EXPECT_EQ(system.removes, c.starts - 1) << c.what << ": a retry removes the configuration first";
        EXPECT_EQ(controller->problem(), c.problem) << c.what;
        EXPECT_EQ(controller->work().isIdle(), c.problem.has_value()) << c.what << ": a failure drops the work";
        EXPECT_EQ(direct->failure(), c.failure) << c.what;
    }
}

// The retry needs both conditions, a phase of connecting and an error from the helper. A VPN that
// was already on reports its error instead of starting again, and a fall without an error is taken
// as a stop.
TEST_F(TunnelControllerTest, AFallToOffRetriesOnlyAStartThatWasConnecting)
{
    struct Case {
        const char *what;
        int from;
        bool error;
        int starts;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {"connecting, with an error", TunnelConnection::connecting, true, 2, std::nullopt},
        {"connecting, without an error", TunnelConnection::connecting, false, 1, std::nullopt},
        {"on, with an error", TunnelConnection::connected, true, 1, QStringLiteral("The tunnel helper ended.")},
        {"on, without an error", TunnelConnection::connected, false, 1, std::nullopt},
    };
    for (const Case &c : cases) {
        system.starts.clear();
        system.fake.setStatus(TunnelConnection::disconnected);
        make();
        const TunnelWork work = routeWork(QUuid::createUuid());
        run(controller->apply(work));
        status(c.from);
        // The error has to be in place before the status falls, since status() lets the controller
        // react before it returns. Cases without an error set it to null, which also clears the
        // one left by the case before.
        system.fake.lastError = c.error
            ? std::make_shared<TunnelSystemError>(QStringLiteral("TunnelHelper"), 1, QStringLiteral("The tunnel helper ended."))
            : nullptr;
        status(TunnelConnection::disconnected);
        EXPECT_EQ(system.starts.size(), c.starts) << c.what;
        if (c.starts == 2) {
            EXPECT_EQ(controller->work(), work) << c.what << ": the retry carries the work being started";
        }
        EXPECT_EQ(controller->problem(), c.problem) << c.what;
        // A start that stops without an error sets no problem on the controller, yet the direct
        // tunnel still records a failure. This is the one case where the two differ.
        const bool stoppedAsStarted = c.from == TunnelConnection::connecting && !c.error;
        EXPECT_EQ(direct->failure().has_value(), c.problem.has_value() || stoppedAsStarted) << c.what;
    }
}

// The person dismissing the install's prompt, or closing its password sheet unanswered, is not
// asked again by the one retry: the VPN stays off with the card's Try Again, which asks anew.
TEST_F(TunnelControllerTest, ADeclinedInstallIsNotRetriedUntilThePersonTriesAgain)
{
    using Outcome = HelperInstall::Outcome;
    // Each decline runs against the install that the start has just opened, so it is kept as a
    // function and called only after apply().
    struct Case {
        const char *what;
        std::function<void()> decline;
        MacVPNApproval::State state;
    };
    const Case cases[] = {
        {"the prompt dismissed",
         [&] {
             install.finish({Outcome::Kind::dismissed, {}});
         },
         MacVPNApproval::State::of(MacVPNApproval::State::Kind::denied)},
        {"the password sheet closed",
         [&] {
             install.finish({Outcome::Kind::needsPassword, QStringLiteral("sudo asks for your password.")});
             // The outcome has to reach the direct tunnel first. Until the events have run there
             // is no open password question to cancel.
             settle();
             // A failed ASSERT here leaves only the lambda, so the checks after decline() run all
             // the same.
             ASSERT_TRUE(direct->passwordAsk().asking());
             direct->cancelPassword();
         },
         MacVPNApproval::State::failed(
             QStringLiteral("Vantle couldn't install its tunnel helper: sudo asks for your password."))},
    };
    for (const Case &c : cases) {
        // Without an installed helper the start has to wait for the install. The previous round
        // finished one and counted two, so the flag, the count and the pending list are all set
        // back.
        install.isInstalled = false;
        install.installs = 0;
        install.pending.clear();
        system.starts.clear();
        make();
        const TunnelWork work = routeWork(QUuid::createUuid());
        run(controller->apply(work));
        ASSERT_EQ(install.installs, 1) << c.what;
        c.decline();
        settle();
        // Still one install: the automatic retry that follows other failed starts must not bring
        // the prompt back.
        EXPECT_EQ(install.installs, 1) << c.what << ": asked again unasked";
        EXPECT_FALSE(direct->passwordAsk().asking()) << c.what;
        EXPECT_TRUE(system.starts.isEmpty()) << c.what;
        EXPECT_TRUE(controller->work().isIdle()) << c.what;
        // The controller's problem is the title of the card's state, so the sidebar and the card
        // can't tell different stories.
        EXPECT_EQ(controller->problem(), c.state.title()) << c.what;
        EXPECT_EQ(direct->approval(), c.state) << c.what;
        const auto buttons = ApprovalCard::of(*direct->approval(), direct->manualCommand()).buttons;
        EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](const ApprovalCard::Button &b) {
            return b.action == ApprovalCard::Action::tryAgain && b.text == QStringLiteral("Try Again");
        })) << c.what;

        // Try Again: the person's own start asks once more.
        run(controller->apply(work));
        // The same work is applied again and opens a second install, so a decline does not block
        // later starts. Only the controller's own retry is held back.
        EXPECT_EQ(install.installs, 2) << c.what;
        install.finish({Outcome::Kind::installed, {}});
        settle();
        EXPECT_EQ(system.starts.size(), 1) << c.what;
    }
}

TEST_F(TunnelControllerTest, WorksAreCarriedOutInCallOrderAndAReplacedOneIsSkipped)
{
    // The first start waits for the helper's installation; two more applies queue behind it.
    install.isInstalled = false;
    // Server b appears in two works with different modes, so the end of the test can tell the
    // replaced work from the last one.
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    // run() returns as soon as nothing more can happen without outside help. This start is
    // therefore still waiting for the install when the next two are applied.
    run(controller->apply(routeWork(a)));
    run(controller->apply(routeWork(b)));
    run(controller->apply(routeWork(b, TunnelPlan::Mode::network)));
    EXPECT_EQ(install.installs, 1);
    EXPECT_TRUE(system.starts.isEmpty());

    // A default outcome lets the start go ahead, just as an installed one does.
    install.finish({});
    settle();
    // The first start goes on; the middle work was replaced and does nothing; the last one waits
    // for the VPN to come up and is then sent.
    ASSERT_EQ(system.starts.size(), 1);
    status(TunnelConnection::connected);
    const auto sentWorks = std::count_if(system.fake.sent.begin(), system.fake.sent.end(), [](const TunnelMessage &m) {
        return std::holds_alternative<TunnelMessage::Work>(m.kind);
    });
    // One work message, not two: the work for b in everything mode was replaced before its turn,
    // and the work for a went out with the start itself.
    EXPECT_EQ(sentWorks, 1);
    EXPECT_EQ(controller->choice(b), TunnelPlan::Mode::network);
}

TEST_F(TunnelControllerTest, TurningOffIsNeverStuckBehindAnInstallNobodyAnswers)
{
    install.isInstalled = false;
    run(controller->apply(routeWork(QUuid::createUuid())));
    run(controller->apply(TunnelWork{}));
    // The idle work waits behind the open start, so the card still asks for approval at this
    // point.
    EXPECT_EQ(direct->approval(), MacVPNApproval::State::of(MacVPNApproval::State::Kind::needsApproval));

    // The start gives up after the limit, is tried once more, gives up again; the idle work then
    // runs. The install itself is still open.
    advance(toSeconds(DirectTunnel::kReadyLimit));
    // The first limit ended the first try and this one ends the retry. Only now is the queue free
    // for the idle work.
    advance(toSeconds(DirectTunnel::kReadyLimit));
    EXPECT_TRUE(system.starts.isEmpty());
    EXPECT_TRUE(controller->work().isIdle());
    // The retry waited on the install that was already open. A second one would have shown the
    // person another prompt.
    EXPECT_EQ(install.installs, 1);
    EXPECT_EQ(install.pending.size(), 1);
}

TEST_F(TunnelControllerTest, PollsEverySecondOnScreenAndEveryHalfMinuteHidden)
{
    run(controller->apply(routeWork(QUuid::createUuid())));
    status(TunnelConnection::connected);
    // Only status messages are counted, so the logins or works sent on connecting don't disturb
    // the numbers.
    const auto polls = [&] { return system.fake.kinds().count(QStringLiteral("status")); };
    EXPECT_EQ(polls(), 1);
    advance(1);
    EXPECT_EQ(polls(), 2);

    controller->setOnScreen(false);
    advance(1); // the sleep under way ends at its old pace
    EXPECT_EQ(polls(), 3);
    // The hidden pace starts with the third poll: 29 seconds later there is still no new one, and
    // the thirtieth second brings the fourth.
    advance(29);
    EXPECT_EQ(polls(), 3);
    advance(1);
    EXPECT_EQ(polls(), 4);
    // Showing the window fetches a report at once and goes back to the one-second pace.
    advance(10);
    controller->setOnScreen(true);
    settle();
    EXPECT_EQ(polls(), 5);
    // The window was shown 10 seconds into a 30-second sleep. If that sleep still ran, the next
    // poll would be 20 seconds away instead of one.
    advance(1);
    EXPECT_EQ(polls(), 6);
    controller->setOnScreen(true);
    settle();
    EXPECT_EQ(polls(), 6) << "visible again without a change does nothing";
}

TEST_F(TunnelControllerTest, ShowingTheWindowWithTheVpnOffStartsNoPolling)
{
    // Hiding first makes the next call a real change, because showing an already visible window
    // does nothing. The fetch on showing is thus tried with the VPN off.
    controller->setOnScreen(false);
    controller->setOnScreen(true);
    // Sixty seconds is long enough for two polls even at the hidden pace.
    advance(60);
    EXPECT_TRUE(system.fake.sent.isEmpty());
}

TEST_F(TunnelControllerTest, TakesUpAKeptConfigurationAtStart)
{
    const QUuid a = QUuid::createUuid();
    TunnelConfiguration kept;
    kept.providerBundleIdentifier = TunnelController::providerIdentifier();
    kept.providerConfiguration = routeWork(a).toJson();

    // With the VPN off the kept work stays unused.
    system.kept = kept;
    run(controller->load());
    EXPECT_TRUE(controller->work().isIdle());
    EXPECT_TRUE(system.fake.sent.isEmpty());

    // With the helper still running, its report's work is taken; without one in the report, the
    // configuration's.
    for (const bool inReport : {true, false}) {
        // The running status is set before the controller is made and loaded, as when the app
        // starts while the helper is already up.
        system.fake.setStatus(TunnelConnection::connected);
        make();
        TunnelReport report;
        report.running = true;
        if (inReport)
            report.work = routeWork(a, TunnelPlan::Mode::network);
        // The report is captured by value because the fake keeps this function after the loop's
        // own report is gone.
        system.fake.answer = [report](const TunnelMessage &) { return std::optional(report); };
        run(controller->load());
        EXPECT_EQ(controller->phase(), Phase::on);
        // The report carries network mode and the kept configuration everything mode, so the mode
        // shows which source was used. The report wins when it has a work.
        EXPECT_EQ(controller->choice(a), inReport ? TunnelPlan::Mode::network : TunnelPlan::Mode::everything);
    }

    // Another app's configuration, or one that cannot be read, is not taken up.
    system.fake.setStatus(TunnelConnection::disconnected);
    for (const bool unreadable : {false, true}) {
        make();
        kept.providerBundleIdentifier = QStringLiteral("org.example.Other.Tunnel");
        system.kept = kept;
        system.loadFails = unreadable;
        run(controller->load());
        EXPECT_TRUE(controller->work().isIdle());
    }
}

TEST_F(TunnelControllerTest, KeepsTheVpnRowsSortedAndSkipsUnreadableEntries)
{
    // This ID sorts after b although it is stored first, so the saved order below can only come
    // from sorting.
    const QUuid a = QUuid::fromString(QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000000}"));
    const QUuid b = QUuid::fromString(QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000000}"));
    // The value is written before make() because the rows are read when the controller is built.
    // The text that is no ID and the number are dropped without losing the good entry.
    defaults->setValue(QStringLiteral("tunnel.rows"), QJsonArray{a.toString(QUuid::WithoutBraces), QStringLiteral("no id"), 7});
    make();
    EXPECT_EQ(controller->rows(), QSet<QUuid>{a});

    int told = 0;
    QObject::connect(controller.get(), &TunnelController::rowsChanged, [&] { ++told; });
    controller->rememberRow(b);
    controller->rememberRow(b);
    controller->hideRow(QUuid::createUuid());
    // Remembering b a second time and hiding an unknown row change nothing, so three calls give
    // one signal.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(defaults->value(QStringLiteral("tunnel.rows")).toArray(),
              (QJsonArray{b.toString(QUuid::WithoutBraces), a.toString(QUuid::WithoutBraces)}));
    controller->hideRow(a);
    EXPECT_EQ(defaults->value(QStringLiteral("tunnel.rows")).toArray(), QJsonArray{b.toString(QUuid::WithoutBraces)});
}

TEST_F(TunnelControllerTest, ResetStopsAndRemovesEverything)
{
    run(controller->apply(routeWork(QUuid::createUuid())));
    status(TunnelConnection::connected);
    run(controller->reset());
    EXPECT_EQ(system.fake.stops, 1);
    // Here lies the difference from applying an idle work, which stops the VPN but leaves the
    // configuration in place.
    EXPECT_EQ(system.removes, 1);
    EXPECT_FALSE(system.kept.has_value());
    EXPECT_EQ(controller->phase(), Phase::off);
    EXPECT_TRUE(controller->work().isIdle());
}

} // namespace
} // namespace tunnel_test
