// Push registration with the gateway, played by a local HTTP server: POST for a new target, PUT
// for a known one (with its secret as bearer credential and its id as one path segment), a new
// target after 401, nothing changed after any other failure; then the target goes to every daemon
// that holds another one, and to the account. The secret lives only in the vault. Against the
// real service over TLS: only the certificate the address pins is trusted, and the target keeps
// the pin for the daemons. Each daemon gets the gateway as its own server reaches it (through
// Set Up's forward only that server does), and a failed registration is tried again.

#include "AppModelFixture.h"

#include "app/model/PushRegistrar.h"
#include "app/model/PushRetry.h"
#include "app/model/ServiceReach.h"
#include "core/AppEnvironment.h"
#include "connection/DeviceRegistration.h"
#include "core/push/PushTarget.h"
#include "forwards/ForwardLibrary.h"
#include "ServiceProcess.h"
#include "testing/HttpDouble.h"

#include <QDirIterator>
#include <QJsonDocument>

namespace app_model_test {
namespace {

// Builds the gateway's answer to a POST. The registrar needs the secret in it: a reply with just
// an id is treated as a failure further down.
QByteArray created(const QString &id, const QString &secret)
{
    return QJsonDocument(QJsonObject{{"target_id", id}, {"secret", secret}, {"ttl", 30}}).toJson();
}

// Tests the registrar alone, without the app around it. Its two hooks are replaced: service gives
// the HTTP double's address, and save collects targets in a list instead of the vault. The double
// takes its answers from a queue, so a test sets replies, calls registerToken() and then compares
// requests, saved and target().
class PushRegistrarTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    HttpDouble gateway;
    // No target is known at the start, so the first registration is a POST unless a test calls
    // setTarget().
    PushRegistrar registrar{std::nullopt};
    QList<PushTarget> saved;
    bool saveFails = false;
    // Each request's answer, in order; 404 once they run out.
    QList<HttpDouble::Reply> replies;

    void SetUp() override
    {
        registrar.service = [this] { return ServiceAddress{gateway.base(QStringLiteral("api/")), {}, {}}; };
        registrar.save = [this](const PushTarget &target) {
            // Throws before the target is added to the list, as a locked keyring would, so saved
            // stays empty in that case.
            if (saveFails)
                throw VaultError(VaultError::Kind::unavailable, QStringLiteral("the keyring is locked"));
            saved << target;
        };
        gateway.answer = [this](const HttpDouble::Request &) {
            return replies.isEmpty() ? HttpDouble::Reply{} : replies.takeFirst();
        };
    }
    // The target carries the same address that service gives, which is what makes the registrar
    // update it with a PUT instead of creating another.
    PushTarget known(const QString &id = QStringLiteral("t-1"), const QString &secret = QStringLiteral("s-1")) const
    {
        return PushTarget{gateway.base(QStringLiteral("api/")), id, secret, QStringLiteral("00aa"), QStringLiteral("production")};
    }
    void registerToken(const QString &token) { testing_support::wait(registrar.registerToken(token)); }
    // The request list grows over a whole test, so i counts from the test's first request, not
    // from the latest registration.
    QJsonObject body(int i) const { return QJsonDocument::fromJson(gateway.requests.value(i).body).object(); }
};

TEST_F(PushRegistrarTest, TheFirstRegistrationCreatesATarget)
{
    replies = {{201, created(QStringLiteral("t-9"), QStringLiteral("s-9"))}};
    registerToken(QStringLiteral("beef01"));
    ASSERT_EQ(gateway.requests.size(), 1);
    const HttpDouble::Request &post = gateway.requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/api/v1/push/targets");
    // There is no secret before the first target exists, so nothing can be sent as a credential.
    EXPECT_FALSE(post.headers.contains("authorization"));
    EXPECT_EQ(post.headers.value("content-type"), "application/json");
    EXPECT_EQ(body(0), (QJsonObject{{"apns_token", "beef01"}, {"environment", "production"}}));
    // The target is put together from three sources: the gateway from the service address, id and
    // secret from the reply, token and environment from what was sent.
    const PushTarget expected{gateway.base(QStringLiteral("api/")), QStringLiteral("t-9"), QStringLiteral("s-9"),
                              QStringLiteral("beef01"), QStringLiteral("production")};
    EXPECT_EQ(saved, QList<PushTarget>{expected});
    EXPECT_EQ(registrar.target(), expected);
}

TEST_F(PushRegistrarTest, AKnownTargetIsUpdatedUnderItsIdWithItsSecret)
{
    registrar.setTarget(known());
    replies = {{204, {}}};
    registerToken(QStringLiteral("00aa")); // the same token is sent again
    ASSERT_EQ(gateway.requests.size(), 1);
    EXPECT_EQ(gateway.requests[0].method, "PUT");
    EXPECT_EQ(gateway.requests[0].target, "/api/v1/push/targets/t-1");
    EXPECT_EQ(gateway.requests[0].headers.value("authorization"), "Bearer s-1");
    EXPECT_EQ(body(0).value("apns_token").toString(), QStringLiteral("00aa"));
    // A 204 has no body, so id and secret must be carried over from the known target.
    EXPECT_EQ(registrar.target(), known());
    // The target is saved even though nothing in it changed.
    EXPECT_EQ(saved.size(), 1);

    replies = {{200, {}}};
    registerToken(QStringLiteral("1234"));
    EXPECT_EQ(gateway.requests.size(), 2);
    EXPECT_EQ(registrar.target()->token, QStringLiteral("1234"));
    // Only the token is replaced by an update; the id stays, although the reply was an empty 200.
    EXPECT_EQ(registrar.target()->targetID, QStringLiteral("t-1"));
}

TEST_F(PushRegistrarTest, AnIdIsOnePathSegmentAndOneThatCannotBeIsReplaced)
{
    registrar.setTarget(known(QStringLiteral("a/b?c#d %e")));
    replies = {{200, {}}};
    registerToken(QStringLiteral("01"));
    ASSERT_EQ(gateway.requests.size(), 1);
    // Each character with a meaning in a URL is escaped: slash becomes %2F, question mark %3F,
    // hash %23, space %20 and percent %25. Left bare, the slash would start another segment and
    // the question mark would end the path.
    EXPECT_EQ(gateway.requests[0].target, "/api/v1/push/targets/a%2Fb%3Fc%23d%20%25e");

    // Two dots cannot be helped by escaping: as a segment they mean the parent, so the path would
    // no longer name a target. The registrar gives up the id and creates a new target.
    registrar.setTarget(known(QStringLiteral("..")));
    replies = {{200, created(QStringLiteral("t-2"), QStringLiteral("s-2"))}};
    registerToken(QStringLiteral("01"));
    EXPECT_EQ(gateway.requests.last().method, "POST");
    EXPECT_EQ(registrar.target()->targetID, QStringLiteral("t-2"));
}

TEST_F(PushRegistrarTest, ANewServiceAddressOrARefusedTargetGetsANewOne)
{
    // Made under another address: POST, never PUT.
    PushTarget elsewhere = known();
    // The id and secret were issued by another gateway and mean nothing to this one, so the
    // differing address alone leads to a POST.
    elsewhere.gateway = QUrl(QStringLiteral("https://old.example.com/"));
    registrar.setTarget(elsewhere);
    replies = {{200, created(QStringLiteral("t-3"), QStringLiteral("s-3"))}};
    registerToken(QStringLiteral("02"));
    ASSERT_EQ(gateway.requests.size(), 1);
    EXPECT_EQ(gateway.requests[0].method, "POST");
    EXPECT_EQ(registrar.target()->gateway, gateway.base(QStringLiteral("api/")));

    // 401 to the update: a POST follows at once and replaces the target.
    replies = {{401, {}}, {200, created(QStringLiteral("t-4"), QStringLiteral("s-4"))}};
    // One registration uses up both queued replies, which takes the total from one request to
    // three.
    registerToken(QStringLiteral("03"));
    ASSERT_EQ(gateway.requests.size(), 3);
    EXPECT_EQ(gateway.requests[1].method, "PUT");
    EXPECT_EQ(gateway.requests[2].method, "POST");
    // The refused secret must not go along with the request for a new target.
    EXPECT_FALSE(gateway.requests[2].headers.contains("authorization"));
    EXPECT_EQ(registrar.target()->targetID, QStringLiteral("t-4"));
    EXPECT_EQ(registrar.target()->secret, QStringLiteral("s-4"));
}

TEST_F(PushRegistrarTest, AnyOtherFailureLeavesTheTargetAsItWas)
{
    // knownTarget decides which request comes first: with a target it is a PUT, without one a
    // POST.
    struct Case {
        const char *what;
        bool knownTarget;
        QList<HttpDouble::Reply> replies;
        bool saveFails;
    };
    const QList<Case> cases{
        {"PUT answered 500", true, {{500, {}}}, false},
        {"PUT answered 401, then POST 503", true, {{401, {}}, {503, {}}}, false},
        {"POST reply without a secret", false, {{200, R"({"target_id":"t-5"})"}}, false},
        {"POST reply that is not JSON", false, {{200, "<html>"}}, false},
        {"the vault refuses the new target", false, {{200, created(QStringLiteral("t-6"), QStringLiteral("s-6"))}}, true},
    };
    for (const Case &c : cases) {
        const std::optional<PushTarget> before = c.knownTarget ? std::optional(known()) : std::nullopt;
        // All cases share one registrar, so target, saved list, replies and saveFails are set
        // afresh each time; otherwise one case's leftovers could decide the next.
        registrar.setTarget(before);
        saved.clear();
        replies = c.replies;
        saveFails = c.saveFails;
        registerToken(QStringLiteral("04"));
        // In the vault case the gateway did create t-6, yet target() stays empty: a target is
        // taken up only once it has been saved.
        EXPECT_EQ(registrar.target(), before) << c.what;
        EXPECT_TRUE(saved.isEmpty()) << c.what;
    }
}

TEST_F(PushRegistrarTest, AGatewayThatCannotBeReachedChangesNothing)
{
    // A loopback port where no gateway is expected to answer. It also differs from the address in
    // known(), so this is a failed creation, and the old target still survives it.
    registrar.service = [] { return ServiceAddress{QUrl(QStringLiteral("http://127.0.0.1:1/")), {}, {}}; };
    registrar.setTarget(known());
    registerToken(QStringLiteral("05"));
    EXPECT_EQ(registrar.target(), known());
}

TEST(PushRegistrarOverTls, TheServicesPinIsCheckedAndGoesWithTheTarget)
{
    ServiceProcess service({QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(service.listening());
    const ServiceAddress pinned = ServiceAddress::parse(service.address());
    // The pin is a SHA-256 digest, so 32 bytes; as text it is 64 hexadecimal digits.
    ASSERT_EQ(pinned.pin.size(), 32);
    QList<PushTarget> saved;
    // Each registrar built here adds to the same saved list, so its size counts successful
    // registrations over the whole test. The list is captured by reference and has to outlive
    // them.
    const auto registrar = [&saved](ServiceAddress address) {
        auto r = std::make_unique<PushRegistrar>(std::nullopt);
        r->service = [address] { return address; };
        r->save = [&saved](const PushTarget &target) { saved << target; };
        return r;
    };
    // A receiver's token, as the service takes it: 64 hexadecimal digits.
    const auto token = [](int n) { return QString::number(n).repeated(64); };

    // Refused before anything is sent: another certificate's pin, and no pin (no CA signed it).
    ServiceAddress otherPin = pinned;
    // Flips a single bit, so the pin keeps a valid length and form and can fail only when compared
    // with the certificate.
    otherPin.pin[5] = char(otherPin.pin[5] ^ 0x20);
    for (const ServiceAddress &refused : {otherPin, ServiceAddress{pinned.base, {}, {}}}) {
        const auto r = registrar(refused);
        testing_support::wait(r->registerToken(token(1)));
        EXPECT_FALSE(r->target().has_value()) << refused.pin.toHex().toStdString();
    }
    EXPECT_TRUE(saved.isEmpty());

    const auto r = registrar(pinned);
    testing_support::wait(r->registerToken(token(2)));
    ASSERT_TRUE(r->target().has_value());
    EXPECT_EQ(r->target()->pin, pinned.pin);
    // In the address handed to daemons the pin travels as the URL's fragment, after the hash sign.
    EXPECT_EQ(r->target()->gatewayAddress(), pinned.base.toString() + QLatin1Char('#') + service.pin());
    const PushTarget made = *r->target();

    // The update goes over the pinned connection too; under a wrong pin it is refused and the
    // target stays as it was.
    testing_support::wait(r->registerToken(token(3)));
    // The same id shows that the token was changed by an update and not by creating a second
    // target.
    EXPECT_EQ(r->target()->targetID, made.targetID);
    EXPECT_EQ(r->target()->token, token(3));
    const PushTarget updated = *r->target();
    // The address is asked for on each registration, so replacing the hook is enough to make the
    // next one use the wrong pin.
    r->service = [otherPin] { return otherPin; };
    testing_support::wait(r->registerToken(token(4)));
    EXPECT_EQ(r->target(), updated);
    // One save for the creation and one for the update. Neither the two refused registrars at the
    // start nor the last attempt added any.
    EXPECT_EQ(saved.size(), 2);
}

// Runs the registrar inside the whole app, with the HTTP double as gateway and the fixture's
// doubles for the daemon and the account. Only the service hook is replaced; saving is left as the
// app sets it up, so targets go through the vault. A POST creates t-7 and other requests get a
// 204.
class PushModelTest : public AppModelTest {
protected:
    HttpDouble gateway;
    void SetUp() override
    {
        AppModelTest::SetUp();
        start();
        app->push().service = [this] { return ServiceAddress{gateway.base(), {}, {}}; };
        gateway.answer = [](const HttpDouble::Request &request) {
            if (request.method == "POST")
                return HttpDouble::Reply{200, created(QStringLiteral("t-7"), QStringLiteral("secret-7f3a"))};
            return HttpDouble::Reply{204, {}};
        };
    }
    // A server on this computer: it reaches the gateway on this computer's loopback too.
    Server addHere(const QString &name)
    {
        Server s = makeServer(name);
        // The gateway's address is on loopback, and a daemon is given such an address only if its
        // server is on this computer or owns a forward to it. With another host these tests would
        // see no registration.
        s.host = QStringLiteral("127.0.0.1");
        app->store().add(s);
        return s;
    }
};

TEST_F(PushModelTest, TheTargetGoesToEveryDaemonThatHoldsAnotherOneAndToTheAccount)
{
    const Server a = addHere(QStringLiteral("Alpha"));
    const Server b = addHere(QStringLiteral("Beta"));
    const Server c = addHere(QStringLiteral("Gamma"));
    ServerConnection &up = connected(a);
    ServerConnection &current = connected(b);
    app->connection(c.id).reset(); // no daemon session: it registers after its own hello
    // Connecting makes calls of its own; clearing them leaves just those caused by the push
    // registration.
    daemon->calls.clear();

    testing_support::wait(app->registerPushToken(QStringLiteral("c0ffee")));
    settle();
    ASSERT_TRUE(app->push().target().has_value());
    const QStringList registers = sent(QStringLiteral("devices.register"));
    // Alpha and Beta are connected and get one call each; Gamma has no session and gets none.
    EXPECT_EQ(registers.size(), 2);
    for (const QString &params : registers)
        EXPECT_TRUE(params.contains(QStringLiteral("t-7")));
    // The connection keeps what its daemon was last given. That record is what a later
    // registration compares with to decide whether to send again.
    EXPECT_EQ(up.deviceRegistration().registeredPush->targetId, QStringLiteral("t-7"));
    EXPECT_EQ(sync->asked.last(), QStringLiteral("publishPushTarget"));

    // Registering the same target again sends nothing to daemons that hold it already.
    daemon->calls.clear();
    // With the same token the gateway answers 204 and the target stays equal, so no daemon needs
    // to hear of it.
    testing_support::wait(app->registerPushToken(QStringLiteral("c0ffee")));
    settle();
    EXPECT_TRUE(sent(QStringLiteral("devices.register")).isEmpty());
    EXPECT_EQ(current.deviceRegistration().registeredPush->targetId, QStringLiteral("t-7"));
    // The account has no such check: the target is published after each registration, changed or
    // not.
    EXPECT_EQ(sync->count(QStringLiteral("publishPushTarget")), 2);

    // The target is read back from the vault, and its secret is in no plain file.
    EXPECT_EQ(PushTarget::load(), app->push().target());
    // Reads the raw bytes of each file below the test's folder. The secret is an unusual string,
    // so finding it would mean that the target was written there.
    QDirIterator files(folder.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("secret-7f3a")) << file.fileName().toStdString();
    }
}

TEST_F(PushModelTest, AFailedRegistrationStillHandsTheOldTargetOn)
{
    gateway.answer = [](const HttpDouble::Request &) { return HttpDouble::Reply{500, {}}; };
    const Server a = add(QStringLiteral("Alpha"));
    connected(a);
    testing_support::wait(app->registerPushToken(QStringLiteral("c0ffee")));
    settle();
    EXPECT_FALSE(app->push().target().has_value());
    // Handing on does not depend on success: the publishing step runs once even though there is no
    // target.
    EXPECT_EQ(sync->count(QStringLiteral("publishPushTarget")), 1);
}

TEST_F(PushModelTest, EachDaemonGetsTheGatewayAsItsServerReachesIt)
{
    // The app reaches the service through a forward of Alpha's to the service on Alpha's loopback.
    const Server alpha = add(QStringLiteral("Alpha"));
    const Server beta = add(QStringLiteral("Beta"));
    SavedForward forward = SavedForward::newFor(alpha.id);
    forward.listenHost = QStringLiteral("127.0.0.1");
    // The forward listens on the very port where the gateway double answers, so the app's requests
    // succeed while the address looks like one that leads through Alpha.
    forward.listenPort = gateway.base().port();
    forward.targetHost = QStringLiteral("127.0.0.1");
    forward.targetPort = 8443;
    app->forwards().put(forward);
    ServerConnection &viaForward = connected(alpha);
    ServerConnection &elsewhere = connected(beta);
    daemon->calls.clear();

    testing_support::wait(app->registerPushToken(QStringLiteral("c0ffee")));
    settle();
    ASSERT_TRUE(app->push().target().has_value());
    const QStringList registers = sent(QStringLiteral("devices.register"));
    ASSERT_EQ(registers.size(), 1) << "only Alpha reaches the gateway itself";
    ASSERT_TRUE(viaForward.deviceRegistration().registeredPush);
    // The forward's far end replaces its listening end: same scheme, with the double's port turned
    // into 8443 on Alpha's own loopback.
    EXPECT_EQ(viaForward.deviceRegistration().registeredPush->gateway, QStringLiteral("http://127.0.0.1:8443/"));
    EXPECT_EQ(viaForward.deviceRegistration().registeredPush->targetId, QStringLiteral("t-7"));
    // Beta is connected too, but its loopback is another machine's and no forward of its own leads
    // to the service, so it is given nothing.
    EXPECT_FALSE(elsewhere.deviceRegistration().registeredPush);
    EXPECT_FALSE(registers.first().contains(QStringLiteral(":%1").arg(gateway.base().port())))
        << "the app's own forward is never handed on";
    // The account gets the gateway as this app reaches it.
    ASSERT_TRUE(app->devicePush());
    // The account is not rewritten for any server, so here the double's own port does appear.
    EXPECT_EQ(app->devicePush()->gateway, gateway.base().toString());
}

TEST_F(PushModelTest, AFailedRegistrationIsTriedAgainWithBackOffAndAtOnceWhenTheServiceMayBeReachable)
{
    // Requests go where the service hook from SetUp points. This setting matters for the last
    // step, where changing it is the event that starts a registration.
    AppEnvironment::setAccountServiceAddress(gateway.base().toString());
    // Captured by reference, so the gateway can recover in the middle of the test without a new
    // answer function.
    int status = 503;
    gateway.answer = [&status](const HttpDouble::Request &) {
        return status == 200 ? HttpDouble::Reply{200, created(QStringLiteral("t-8"), QStringLiteral("secret-8"))}
                             : HttpDouble::Reply{status, {}};
    };
    const Server a = addHere(QStringLiteral("Alpha"));
    ServerConnection &up = connected(a);
    testing_support::wait(app->registerPushToken(QStringLiteral("c0ffee")));
    settle();
    EXPECT_EQ(app->push().standing(), PushRegistrar::Standing::failed);
    EXPECT_EQ(gateway.requests.size(), 1);
    ASSERT_TRUE(app->pushRetry().waiting());

    // Not before its time; then again, each wait twice the one before.
    advance(PushRetry::firstDelaySeconds - 0.5);
    // With a first delay of d, nothing is sent at d - 0.5 and the second request follows when the
    // clock reaches d.
    EXPECT_EQ(gateway.requests.size(), 1);
    advance(0.5);
    // Waits for the next timer as well as the request. If the clock moved on before the second
    // failure had set that timer, the wait below would be measured from the wrong moment.
    ASSERT_TRUE(testing_support::eventually([&] { return gateway.requests.size() == 2 && app->pushRetry().waiting(); }));
    // The second wait is 2d, so half a second short of it the count is still two.
    advance(2 * PushRetry::firstDelaySeconds - 0.5);
    EXPECT_EQ(gateway.requests.size(), 2);

    // The service is back and may be reachable now (a forward started, the network came back):
    // a try at once, without waiting out the timer, and the daemon gets the new target.
    status = 200;
    app->pushRetry().mayReachNow();
    // Both conditions are needed: the registrar is done before the daemon has necessarily been
    // given the target.
    ASSERT_TRUE(testing_support::eventually(
        [&] { return app->push().standing() == PushRegistrar::Standing::registered && up.deviceRegistration().registeredPush; }));
    // Two failures and one success make three; the try made at once replaces the timer's and does
    // not add to it.
    EXPECT_EQ(gateway.requests.size(), 3);
    EXPECT_EQ(up.deviceRegistration().registeredPush->targetId, QStringLiteral("t-8"));
    EXPECT_FALSE(app->pushRetry().waiting());

    // Registered: neither the old timer nor another such reason sends anything more.
    app->pushRetry().mayReachNow();
    // Moves the clock by the longest delay there is, so a timer left running would fire here.
    advance(PushRetry::longestDelaySeconds);
    settle();
    EXPECT_EQ(gateway.requests.size(), 3);

    // A new service address is registered with at once.
    AppEnvironment::setAccountServiceAddress(gateway.base(QStringLiteral("v2/")).toString());
    // The fourth request shows just that the change was acted on; the hook still returns the first
    // address, so the new path does not appear in it.
    ASSERT_TRUE(testing_support::eventually([&] { return gateway.requests.size() == 4; }));
}


// A relay is marked by viaID being set. Its value is not looked up here, so a fresh id will do.
Server serverAt(const char *host, bool viaRelay = false)
{
    Server s;
    s.name = QString::fromLatin1(host);
    s.host = QString::fromLatin1(host);
    if (viaRelay)
        s.viaID = QUuid::createUuid();
    return s;
}

// Saves a forward as the given server's own. A dynamic one has no fixed far end, so callers pass
// an empty target and port 0 for it.
SavedForward forwardOfServer(const Server &s, const char *listenHost, qint64 listenPort, const char *targetHost,
                             qint64 targetPort, SavedForward::Kind kind = SavedForward::Kind::local)
{
    SavedForward f = SavedForward::newFor(s.id);
    f.kind = kind;
    f.listenHost = QString::fromLatin1(listenHost);
    f.listenPort = listenPort;
    f.targetHost = QString::fromLatin1(targetHost);
    f.targetPort = targetPort;
    return f;
}

TEST(ServiceReach, EachServerGetsTheAddressItReachesTheServiceAtOrNone)
{
    const QString pin = QStringLiteral("#sha256:") + QString(64, QLatin1Char('a'));
    // The last one's host is localhost but as the relay sees it, so it must not be taken for this
    // computer.
    const Server box = serverAt("box.example"), other = serverAt("other.example"), here = serverAt("127.0.0.1"),
                 hereByRelay = serverAt("localhost", true);
    const QList<SavedForward> setUps = {forwardOfServer(box, "127.0.0.1", 18443, "127.0.0.1", 8443)};
    const QList<SavedForward> toNetwork = {forwardOfServer(box, "", 18443, "db.internal", 8443)};
    const QList<SavedForward> dynamicOnly = {forwardOfServer(box, "127.0.0.1", 18443, "", 0, SavedForward::Kind::dynamic)};
    const QString forwarded = QStringLiteral("https://127.0.0.1:18443") + pin;
    const struct {
        const char *what;
        QString address;
        // Refers to the servers declared above, which outlive the table, so each case keeps the
        // server id its forwards were made with.
        const Server &from;
        QList<SavedForward> forwards;
        // Without a value, this server has no way to the service and must be given no address.
        std::optional<QString> reached;
    } cases[] = {
        {"Set Up's forward, its own server", forwarded, box, setUps, QStringLiteral("https://127.0.0.1:8443") + pin},
        {"Set Up's forward, another server", forwarded, other, setUps, std::nullopt},
        {"Set Up's forward, a server on this computer", forwarded, here, setUps, std::nullopt},
        {"a forward to a host of the server's network", forwarded, other, toNetwork,
         QStringLiteral("https://db.internal:8443") + pin},
        {"a host of the person's", QStringLiteral("https://vantle.example.org:8443") + pin, other, setUps,
         QStringLiteral("https://vantle.example.org:8443") + pin},
        {"this computer's own service, a server elsewhere", QStringLiteral("http://127.0.0.1:18443/"), other, {}, std::nullopt},
        {"this computer's own service, a server on it",
         QStringLiteral("http://127.0.0.1:18443/"),
         here,
         {},
         QStringLiteral("http://127.0.0.1:18443/")},
        {"a server reached through a relay is not this computer",
         QStringLiteral("http://localhost:18443/"),
         hereByRelay,
         {},
         std::nullopt},
        {"a dynamic forward on the port leads nowhere", forwarded, box, dynamicOnly, std::nullopt},
        {"IPv6 loopback behind Set Up's forward", QStringLiteral("https://[::1]:18443") + pin, box, setUps,
         QStringLiteral("https://127.0.0.1:8443") + pin},
        {"the service on the server's own address, that server",
         QStringLiteral("https://Box.example:8443") + pin,
         box,
         {},
         QStringLiteral("https://127.0.0.1:8443") + pin},
        {"the service on the server's own address, another server",
         QStringLiteral("https://box.example:8443") + pin,
         other,
         {},
         QStringLiteral("https://box.example:8443") + pin},
        {"no address", QString(), box, setUps, std::nullopt},
    };
    // Two cases hide a comparison rule: "Box.example" matches the server "box.example", so letter
    // case in hosts does not count, and [::1] finds a forward that listens on 127.0.0.1.
    for (const auto &c : cases)
        EXPECT_EQ(ServiceReach::addressFrom(c.address, c.from, c.forwards), c.reached) << c.what;
    // Which server's forward this app reaches the service through.
    EXPECT_EQ(ServiceReach::forwardingServer(forwarded, setUps), box.id);
    // A dynamic forward on the same port is not counted, as it has no fixed far end that could be
    // the service.
    EXPECT_EQ(ServiceReach::forwardingServer(forwarded, dynamicOnly), std::nullopt);
    // The port equals the forward's, but the host is not this computer, so a matching port alone
    // is not enough.
    EXPECT_EQ(ServiceReach::forwardingServer(QStringLiteral("https://vantle.example.org:18443"), setUps), std::nullopt);
}

} // namespace
} // namespace app_model_test
