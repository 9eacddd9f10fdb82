// The helper's provider: where the work comes from at start, the answers to the four messages,
// the check of a work before use, and which path changes drop the chains.

#include "TunnelFakes.h"

#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "helpers/tunnel/control/TunnelProvider.h"
#include "helpers/tunnel/control/TunnelWorkCheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tunnel_test {
namespace {

using testing_support::drainEvents;
using testing_support::wait;

class TunnelProviderTest : public ::testing::Test {
protected:
    TunnelProviderTest() : defaults(dir.filePath(QStringLiteral("defaults.json")))
    {
        env.jobs.sessions = &sessions;
        env.jobs.settings = &settings;
        env.jobs.defaults = &defaults;
        env.jobs.resolve = [](const QString &) { return HostAddresses::Resolved(); };
        env.makeTunnel = [this] {
            tunnel = std::make_shared<FakeTunnel>();
            return tunnel;
        };
    }
    TunnelWork workVia(const QString &host) const { return TunnelWork{plan({hop(host)}), {}}; }
    TunnelReport send(TunnelProvider &provider, const TunnelMessage &message)
    {
        return TunnelReport::fromJson(QJsonDocument::fromJson(wait(provider.handleMessage(message.data()))).object());
    }

    ScopedManualClock time;
    QTemporaryDir dir;
    Defaults defaults;
    FakeSessions sessions;
    FakeSettings settings;
    std::shared_ptr<FakeTunnel> tunnel;
    TunnelProvider::Environment env;
};

TEST_F(TunnelProviderTest, TheStartTakesTheOptionsWorkThenTheStoredOneThenTheConfiguration)
{
    struct Case {
        const char *what;
        std::optional<TunnelWork> options, stored, configuration;
        std::optional<QString> expectedHost; // none: the start fails
    };
    const QList<Case> cases = {
        {"all three", workVia("options.example"), workVia("stored.example"), workVia("config.example"), "options.example"},
        {"stored and configuration", std::nullopt, workVia("stored.example"), workVia("config.example"), "stored.example"},
        {"configuration only", std::nullopt, std::nullopt, workVia("config.example"), "config.example"},
        {"none", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"an idle work", TunnelWork{}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        sessions.opened.clear();
        defaults.remove(QStringLiteral("tunnel.work"));
        if (c.stored)
            defaults.setValue(QStringLiteral("tunnel.work"), c.stored->toJson());
        env.configuration = c.configuration;
        TunnelProvider provider(env);
        QJsonObject options;
        if (c.options)
            options.insert(QStringLiteral("work"), c.options->toJson());
        const QUuid server = QUuid::createUuid();
        options.insert(QStringLiteral("logins"), QJsonObject{{uuidText(server), QJsonObject{{"password", "secret"}}}});
        if (!c.expectedHost) {
            try {
                wait(provider.start(options));
                ADD_FAILURE() << c.what << ": the start went ahead";
            } catch (const NothingToDo &e) {
                EXPECT_EQ(e.message(), QStringLiteral("Nothing for the tunnel to do. Turn it or a forward on in Vantle."));
            }
        } else {
            wait(provider.start(options));
            ASSERT_EQ(sessions.opened.size(), 1) << c.what;
            EXPECT_EQ(sessions.opened[0].first().host, *c.expectedHost) << c.what;
        }
        // Logins in the options are handed, also when the start fails.
        EXPECT_EQ(provider.logins().login(server).value_or(HandedLogin()).password, QStringLiteral("secret")) << c.what;
    }
}

TEST_F(TunnelProviderTest, EveryMessageIsAnsweredWithTheReport)
{
    TunnelProvider provider(env);
    // Before any start: freshly made jobs, not running.
    TunnelReport report = send(provider, TunnelMessage{TunnelMessage::Status{}});
    EXPECT_FALSE(report.running);
    EXPECT_EQ(TunnelReport::fromJson(QJsonDocument::fromJson(wait(provider.handleMessage("not json"))).object()), report);

    const TunnelWork work = workVia("r.example");
    wait(provider.start(QJsonObject{{"work", work.toJson()}}));
    report = send(provider, TunnelMessage{TunnelMessage::Status{}});
    EXPECT_TRUE(report.running && report.routed);
    EXPECT_EQ(report.work, work);
    EXPECT_FALSE(report.signRequests);

    // A work that fails to apply, or fails the check, is still answered, with its failure's text.
    settings.refuse = true;
    report = send(provider, TunnelMessage{TunnelMessage::Work{TunnelWork{}}});
    EXPECT_EQ(report.lastError, QStringLiteral("The system refused the settings."));
    settings.refuse = false;
    report = send(provider, TunnelMessage{TunnelMessage::Work{workVia("-oProxyCommand=evil")}});
    EXPECT_EQ(report.lastError, QStringLiteral("The route has a hop with an unusable host."));
    EXPECT_EQ(report.work, TunnelWork{});

    // A login waiting for the app's signature shows in the report until the app answers it.
    std::optional<QByteArray> signed_;
    int notified = 0;
    provider.logins().signThroughApp([&] { ++notified; });
    startTask("sign", [&](TaskHandle) -> QCoro::Task<void> {
        signed_ = co_await provider.logins().requestSignature(std::nullopt, "challenge");
    });
    report = send(provider, TunnelMessage{TunnelMessage::Status{}});
    ASSERT_TRUE(report.signRequests);
    ASSERT_EQ(report.signRequests->size(), 1);
    EXPECT_EQ(report.signRequests->at(0).data, QByteArray("challenge"));
    EXPECT_EQ(notified, 1);
    report = send(provider,
                  TunnelMessage{TunnelMessage::Signature{{report.signRequests->at(0).id, QByteArray("sig"), std::nullopt}}});
    drainEvents();
    EXPECT_EQ(signed_, QByteArray("sig"));
    EXPECT_FALSE(report.signRequests);

    // One the app never answers fails after the time limit, and the report no longer lists it.
    std::optional<QString> late;
    startTask("sign late", [&](TaskHandle) -> QCoro::Task<void> {
        try {
            co_await provider.logins().requestSignature(std::nullopt, "again");
        } catch (const UserError &e) {
            late = e.message();
        }
    });
    drainEvents();
    report = send(provider, TunnelMessage{TunnelMessage::Status{}});
    ASSERT_TRUE(report.signRequests);
    time.clock.advance(TunnelLogins::signTimeLimit - std::chrono::seconds(1));
    drainEvents();
    EXPECT_FALSE(late);
    time.clock.advance(std::chrono::seconds(1));
    drainEvents();
    EXPECT_EQ(
        late,
        QStringLiteral("Vantle didn't answer the tunnel's sign request in time. Keep Vantle open while the tunnel logs in."));
    EXPECT_FALSE(send(provider, TunnelMessage{TunnelMessage::Status{}}).signRequests);

    wait(provider.stop(QStringLiteral("the app stopped it")));
    EXPECT_TRUE(tunnel->closed);
    EXPECT_FALSE(provider.hasTunnel());
}

// A stop ends the logins still waiting for the app's signature, and refuses new ones until the
// next start: a login left waiting would hold its session's thread, and the helper with it.
TEST_F(TunnelProviderTest, AStopEndsTheLoginsWaitingForASignature)
{
    TunnelProvider provider(env);
    wait(provider.start(QJsonObject{{"work", workVia("r.example").toJson()}}));
    const auto ask = [&](std::optional<QString> &failure) {
        startTask("sign", [&provider, &failure](TaskHandle) -> QCoro::Task<void> {
            try {
                co_await provider.logins().requestSignature(std::nullopt, "challenge");
                failure = QStringLiteral("signed");
            } catch (const UserError &e) {
                failure = e.message();
            }
        });
        drainEvents();
    };
    const QString stopped = QStringLiteral("The tunnel stopped before Vantle signed the login.");
    std::optional<QString> waiting, afterStop, afterStart;
    ask(waiting);
    ASSERT_EQ(provider.logins().pendingRequests().size(), 1);
    EXPECT_FALSE(waiting);

    wait(provider.stop(QStringLiteral("the app stopped it")));
    drainEvents();
    EXPECT_EQ(waiting, stopped);
    EXPECT_TRUE(provider.logins().pendingRequests().isEmpty());
    ask(afterStop);
    EXPECT_EQ(afterStop, stopped);

    wait(provider.start(QJsonObject{{"work", workVia("r.example").toJson()}}));
    ask(afterStart);
    EXPECT_FALSE(afterStart) << "a new start takes sign requests again";
    EXPECT_EQ(provider.logins().pendingRequests().size(), 1);
    wait(provider.stop(QStringLiteral("the test ended")));
    drainEvents();
    EXPECT_EQ(afterStart, stopped);
}

TEST_F(TunnelProviderTest, OnlyAUsablePathThatIsNewOrHasOtherInterfacesDropsTheChains)
{
    TunnelProvider provider(env);
    wait(provider.start(QJsonObject{{"work", workVia("r.example").toJson()}}));
    struct Step {
        NetworkPath path;
        bool drops;
    };
    const QList<Step> steps = {
        {{true, {"eth0"}}, false},         // the first path seen
        {{true, {"eth0"}}, false},         // the same interfaces
        {{false, {}}, false},              // unusable
        {{true, {"eth0"}}, true},          // usable again
        {{true, {"eth0", "wlan0"}}, true}, // another interface
        {{true, {"wlan0", "eth0"}}, true}, // only their order
    };
    for (const Step &step : steps) {
        tunnel->calls.clear();
        provider.pathChanged(step.path);
        EXPECT_EQ(tunnel->calls.contains(u"drop route"), step.drops) << step.path.interfaces.join(u',').toStdString();
        drainEvents();
    }
}

TEST_F(TunnelProviderTest, WithThePathKnownAtTheStartTheFirstChangeDropsTheChains)
{
    env.currentPath = [] { return NetworkPath{true, {"eth0"}}; };
    TunnelProvider provider(env);
    wait(provider.start(QJsonObject{{"work", workVia("r.example").toJson()}}));
    tunnel->calls.clear();
    provider.pathChanged({true, {"wlan0"}});
    EXPECT_TRUE(tunnel->calls.contains(u"drop route"));
    drainEvents();
    tunnel->calls.clear();
    provider.pathChanged({true, {"wlan0"}});
    EXPECT_FALSE(tunnel->calls.contains(u"drop route"));
    drainEvents();
}

TEST(TunnelWorkCheck, RefusesWorkThatCouldMisleadSshOrDns)
{
    const auto ok = served(QUuid::createUuid(), QStringLiteral("alpha"), {hop(QStringLiteral("a.example"))});
    struct Case {
        const char *what;
        std::function<void(TunnelWork &)> spoil;
        bool refused;
    };
    const QList<Case> cases = {
        {"a sound work", [](TunnelWork &) {}, false},
        {"a route without hops", [](TunnelWork &w) { w.plan = TunnelPlan{}; }, true},
        {"a host like an option", [](TunnelWork &w) { w.served[0].hops[0].host = QStringLiteral("-oFoo"); }, true},
        {"a user with a newline", [](TunnelWork &w) { w.served[0].hops[0].user = QStringLiteral("me\nyou"); }, true},
        {"port zero", [](TunnelWork &w) { w.served[0].hops[0].port = 0; }, true},
        {"a label that is no DNS label", [](TunnelWork &w) { w.served[0].label = QStringLiteral("a.b"); }, true},
        {"two entries with one label",
         [&](TunnelWork &w) {
             w.served.append(served(QUuid::createUuid(), QStringLiteral("alpha"), {hop(QStringLiteral("b"))}));
         },
         true},
        {"two forwards on one port", [](TunnelWork &w) { w.served[0].forwards.append(w.served[0].forwards[0]); }, true},
        {"an entry without forwards or hops",
         [](TunnelWork &w) {
             w.served[0].forwards.clear();
             w.served[0].hops.clear();
         },
         false},
    };
    for (const Case &c : cases) {
        TunnelWork work{std::nullopt, {ok}};
        c.spoil(work);
        EXPECT_EQ(tunnelWorkProblem(work).has_value(), c.refused) << c.what;
    }
}

} // namespace
} // namespace tunnel_test
