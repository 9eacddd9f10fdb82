// Sign-in limits of vantle-service run as a program on loopback, behind a proxy that passes each
// client's address (X-Forwarded-For, read only with --behind-proxy): wrong passwords from one
// address lock that address out of the account but never its owner at another address, an
// account under attack from many addresses still lets a fresh address try, and a device of the
// account, proving itself with its key, is held back only by its own failures. Without the setting the header is ignored and
// every loopback client counts as the one address it is.

#include "ServiceRunner.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

using namespace service_test;

namespace {

const std::string authA = bytes64(32, 'a');
const std::string wrongAuth = bytes64(32, 'q');
const std::string email = "me@example.org";

using Headers = std::vector<std::pair<std::string, std::string>>;

Reply signIn(uint16_t port, const std::string &from, const std::string &auth, Headers headers = {})
{
    Device fresh;
    headers.push_back({"X-Forwarded-For", "10.9.9.9, " + from});
    return request(port, "POST", "/v1/signin", accountBody(email, auth, fresh), headers);
}

Device signedUp(uint16_t port)
{
    Device device;
    const Reply made = request(port, "POST", "/v1/accounts", accountBody(email, authA, device),
                               {{"X-Forwarded-For", "203.0.113.1"}});
    EXPECT_EQ(made.status, 200) << made.body;
    device.id = made.json()["device"].asString();
    return device;
}

} // namespace

TEST(SignInLimits, FailuresElsewhereNeverLockTheOwnerOut)
{
    ASSERT_GE(sodium_init(), 0);
    TempFolder folder;
    ServiceProcess service(folder.path(), {"--plain", "--behind-proxy"});
    ASSERT_TRUE(service.listening());
    const uint16_t port = service.port();
    Device owner = signedUp(port);

    // Ten wrong passwords from one address lock that address out of the account...
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(signIn(port, "198.51.100.7", wrongAuth).error(), "not_accepted") << i;
    EXPECT_EQ(signIn(port, "198.51.100.7", authA).status, 429);
    // ...but not the owner at another address.
    EXPECT_EQ(signIn(port, "203.0.113.9", authA).status, 200);

    // Under attack from a hundred addresses, a fresh address has a few tries of its own, and the
    // right password at once gets in.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(signIn(port, "198.18.0." + std::to_string(i + 1), wrongAuth).error(), "not_accepted") << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(signIn(port, "203.0.113.20", wrongAuth).error(), "not_accepted") << i;
    EXPECT_EQ(signIn(port, "203.0.113.20", authA).status, 429);
    EXPECT_EQ(signIn(port, "203.0.113.21", authA).status, 200);
    // The addresses of one IPv6 /64 are one client: it too has only those few tries.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(signIn(port, "2001:db8::" + std::to_string(i + 1), wrongAuth).error(),
                  i < 3 ? "not_accepted" : "too_many_attempts")
            << i;

    // A device of the account proves itself with its key (one that signed out, too) and gets in
    // from the locked address at once; a proof that does not hold is no proof.
    // A proof's time is taken once: each here is a millisecond after the one before at least.
    int64_t lastTime = 0;
    const auto now = [&] {
        const int64_t clock =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        return lastTime = std::max(clock, lastTime + 1);
    };
    const auto proven = [&](const Device &key, const std::string &auth, int64_t at, const std::string &signedAuth) {
        json::Value body = *json::parse(accountBody(email, auth, key));
        json::Value proof = json::Value::object();
        proof.set("at", at);
        proof.set("signature", key.signText("vantle-signin-v1\n" + email + "\n" + signedAuth + "\n" + std::to_string(at)));
        body.set("proof", std::move(proof));
        return json::write(body);
    };
    const auto from = [&](const std::string &address, const std::string &body) {
        return request(port, "POST", "/v1/signin", body, {{"X-Forwarded-For", address}});
    };
    const std::string locked = "198.51.100.7";
    Device stranger;
    const struct {
        const char *what;
        std::string body;
    } noProof[] = {
        {"a time six minutes ago", proven(owner, authA, now() - 6 * 60 * 1000, authA)},
        {"a signature over another password", proven(owner, authA, now(), wrongAuth)},
        {"a key the account does not hold", proven(stranger, authA, now(), authA)},
    };
    for (const auto &c : noProof)
        EXPECT_EQ(from(locked, c.body).status, 429) << c.what;
    ASSERT_EQ(owner.call(port, "POST", "/v1/signout", "{}").status, 200);
    const std::string again = proven(owner, authA, now(), authA);
    const Reply known = from(locked, again);
    EXPECT_EQ(known.status, 200) << known.body;
    EXPECT_EQ(from(locked, again).status, 429) << "a proof taken before";

    // Its own failures hold it back, and no other device of the account.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(from(locked, proven(owner, wrongAuth, now(), wrongAuth)).error(), "not_accepted") << i;
    EXPECT_EQ(from(locked, proven(owner, authA, now(), authA)).status, 429);
    Device second;
    const Reply joined = from("203.0.113.40", accountBody(email, authA, second));
    ASSERT_EQ(joined.status, 200) << joined.body;
    second.id = joined.json()["device"].asString();
    EXPECT_EQ(from(locked, proven(second, authA, now(), authA)).status, 200);

    // A device removed from the account is the owner's no more.
    Device third;
    const Reply thirdIn = from("203.0.113.41", accountBody(email, authA, third));
    ASSERT_EQ(thirdIn.status, 200) << thirdIn.body;
    json::Value removal = json::Value::object();
    removal.set("device", thirdIn.json()["device"].asString());
    removal.set("authKey", authA);
    removal.set("cursor", second.call(port, "GET", "/v1/pull?since=0").json()["cursor"].asInt());
    removal.set("wrappedKey", bytes64(72, 'w'));
    removal.set("items", json::Value::array());
    const Reply removed = second.call(port, "POST", "/v1/devices/remove", json::write(removal));
    ASSERT_EQ(removed.status, 200) << removed.body;
    second.epoch = removed.json()["epoch"].asInt();
    EXPECT_EQ(from(locked, proven(third, authA, now(), authA)).status, 429);

    // A signed request's password counts against its device only: ten wrong lock that device
    // out of password checks, and no other.
    const auto recoveryCode = [&](Device &device, const std::string &auth) {
        json::Value v = json::Value::object();
        v.set("authKey", auth);
        v.set("recoveryAuth", bytes64(32, 'r'));
        v.set("recoveryPublic", bytes64(32, 'p'));
        v.set("recoverySealed", bytes64(48, 's'));
        return device.call(port, "POST", "/v1/recovery-code", json::write(v));
    };
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(recoveryCode(second, wrongAuth).error(), "not_accepted") << i;
    EXPECT_EQ(recoveryCode(second, authA).status, 429);
    Device other;
    const Reply in = request(port, "POST", "/v1/signin", accountBody(email, authA, other), {{"X-Forwarded-For", "203.0.113.30"}});
    ASSERT_EQ(in.status, 200) << in.body;
    other.id = in.json()["device"].asString();
    other.epoch = in.json()["epoch"].asInt();
    EXPECT_EQ(recoveryCode(other, authA).status, 200);
}

TEST(SignInLimits, WithoutTheProxySettingEveryLoopbackClientIsOneAddress)
{
    ASSERT_GE(sodium_init(), 0);
    TempFolder folder;
    ServiceProcess service(folder.path(), {"--plain"});
    ASSERT_TRUE(service.listening());
    signedUp(service.port());
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(signIn(service.port(), "198.51.100." + std::to_string(i + 1), wrongAuth).error(), "not_accepted") << i;
    // The address a client names for itself counts for nothing.
    EXPECT_EQ(signIn(service.port(), "203.0.113.9", authA).status, 429);
}
