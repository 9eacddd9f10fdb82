/*
 * Checks how the key library picks a login method, orders the keys to try, chooses a key on
 * another device to copy, and keeps its records per server. The cases build a library through
 * seed() from key records, the fingerprints held here, access listings and stored methods, then
 * query or change it. Effects are read from the library, from the changes the fixture collects and
 * from the stored file. The collected method changes add up over a whole test, even when it builds
 * several libraries.
 */
#include "KeyLibraryFixture.h"

#include "core/sync/SyncDevice.h"

namespace {
const QUuid server = QUuid::fromString(QStringLiteral("0B4E2D0C-7A51-4C43-9E7B-3A1F00000001"));

ServerAccess listing(const QStringList &fingerprints, const QString &login = QStringLiteral("root"))
{
    return ServerAccess{Date{}, {{login, fingerprints}}};
}
} // namespace

// Keys: the device key "mac", held keys "beta", "Alpha", "carol"; "away" held only elsewhere.
class LoginSelectionTest : public KeyLibraryTest {
protected:
    // Knowing a key is separate from holding it: seed() takes the records first and the
    // fingerprints held here second, so away is known but not held. With withDevice false the
    // device fingerprint stays in the held list but has no record, and such a fingerprint yields
    // no key.
    std::unique_ptr<SshKeyLibrary> library(std::optional<ServerAccess> access, std::optional<LoginMethod> method = {},
                                           bool withDevice = true)
    {
        // The records run beta, Alpha, carol, so a result of Alpha, beta, carol comes from sorting
        // by name.
        QList<ManagedKey> keys{beta, alpha, carol, away};
        if (withDevice)
            keys.prepend(device);
        ServerAccessMap accessMap;
        if (access)
            accessMap.insert(server, *access);
        LoginMethodMap methods;
        if (method)
            methods.insert(server, *method);
        return seed(keys, {device.fingerprint, beta.fingerprint, alpha.fingerprint, carol.fingerprint}, accessMap, methods);
    }

    const ManagedKey device = key("mac", ManagedKey::Kind::device, {"MAC"}, 0, true);
    const ManagedKey beta = key("beta");
    const ManagedKey alpha = key("Alpha");
    const ManagedKey carol = key("carol");
    const ManagedKey away = key("away", ManagedKey::Kind::generated, {"PHONE"});
};

TEST_F(LoginSelectionTest, MethodAndKeyOrder)
{
    struct Case {
        const char *what;
        std::optional<ServerAccess> access;
        std::optional<LoginMethod> stored;
        bool withDevice;
        LoginMethod method;
        QStringList order;
    };
    // A stored method wins. Without one it is the device key, unless the server lists held keys
    // but not that one; then it is the listed key with the smallest name. Keys are tried in this
    // order: the method's key, listed keys, the device key, the rest by name. With carol stored
    // and beta listed that gives carol, beta, mac, Alpha. A password tries no keys, and a stored
    // key not held here stays the method but adds nothing to the order.
    const std::vector<Case> cases{
        {"no record, no method", std::nullopt, std::nullopt, true, LoginMethod::deviceKey(), {"mac", "Alpha", "beta", "carol"}},
        {"no device key", std::nullopt, std::nullopt, false, LoginMethod::deviceKey(), {"Alpha", "beta", "carol"}},
        {"stored password", std::nullopt, LoginMethod::password(), true, LoginMethod::password(), {}},
        {"server lists a held key",
         listing({"SHA256:carol", "SHA256:beta"}),
         std::nullopt,
         true,
         LoginMethod::key("SHA256:beta"),
         {"beta", "carol", "mac", "Alpha"}},
        {"device key listed beats an earlier key",
         listing({"SHA256:beta", "SHA256:mac"}),
         std::nullopt,
         true,
         LoginMethod::deviceKey(),
         {"mac", "beta", "Alpha", "carol"}},
        {"only a key held elsewhere listed",
         listing({"SHA256:away"}),
         std::nullopt,
         true,
         LoginMethod::deviceKey(),
         {"mac", "Alpha", "beta", "carol"}},
        {"stored key no longer held",
         std::nullopt,
         LoginMethod::key("SHA256:away"),
         true,
         LoginMethod::key("SHA256:away"),
         {"mac", "Alpha", "beta", "carol"}},
        {"stored key wins over the listing",
         listing({"SHA256:beta"}),
         LoginMethod::key("SHA256:carol"),
         true,
         LoginMethod::key("SHA256:carol"),
         {"carol", "beta", "mac", "Alpha"}},
    };
    for (const auto &c : cases) {
        auto keys = library(c.access, c.stored, c.withDevice);
        EXPECT_EQ(keys->loginMethodFor(server), c.method) << c.what;
        EXPECT_EQ(names(keys->keysToTry(server)), c.order) << c.what;
    }
}

TEST_F(LoginSelectionTest, Lookups)
{
    auto keys = library(listing({"SHA256:beta"}));
    EXPECT_EQ(keys->deviceKey(), device);
    EXPECT_EQ(names(keys->keysHere()), (QStringList{"mac", "Alpha", "beta", "carol"}));
    // Unlike keysHere(), this leaves out the device key and keeps the order of the records instead
    // of sorting.
    EXPECT_EQ(names(keys->otherKeysHere()), (QStringList{"beta", "Alpha", "carol"}));
    EXPECT_EQ(keys->key(QString("SHA256:away")), away);
    EXPECT_FALSE(keys->key(std::nullopt));
    EXPECT_FALSE(keys->key(QString("SHA256:none")));
    EXPECT_EQ(keys->serversWithKey("SHA256:beta"), QList<QUuid>{server});
    // carol is held here, but what counts is whether a server lists it.
    EXPECT_TRUE(keys->serversWithKey("SHA256:carol").isEmpty());
}

TEST_F(LoginSelectionTest, KeysElsewhereAndKeyToCopy)
{
    const QList<SyncDevice> devices{{"PHONE", "Pixel", "android", false}, {"IPAD", "iPad", "ios", false}};
    const Date now = clock.clock.now();
    const DevicesSeen seenLongAgo{{"PHONE", now.addingSeconds(-40 * 86400.0)}};
    auto zulu = key("Zulu", ManagedKey::Kind::generated, {"IPAD"});
    auto bravo = key("bravo", ManagedKey::Kind::generated, {"IPAD"});

    // A comparison by case would put the capital Z first; lower-cased, bravo comes before zulu.
    // away is not listed by the server, so it is left out.
    auto keys = seed({device, away, zulu, bravo}, {device.fingerprint}, {{server, listing({"SHA256:Zulu", "SHA256:bravo"})}});
    EXPECT_EQ(names(keys->keysElsewhere(server, devices, std::nullopt)), (QStringList{"bravo", "Zulu"}));
    EXPECT_EQ(keys->keyToCopy(server, devices, std::nullopt), bravo);
    // The stored key is preferred over a listed key with a smaller name.
    keys->setLoginMethod(LoginMethod::key("SHA256:Zulu"), server);
    EXPECT_EQ(keys->keyToCopy(server, devices, std::nullopt), zulu);

    // A server listing none of them: every key held elsewhere, by name; copy candidates need a listing.
    keys = seed({device, away, zulu, bravo}, {device.fingerprint});
    EXPECT_EQ(names(keys->keysElsewhere(server, devices, std::nullopt)), (QStringList{"away", "bravo", "Zulu"}));
    EXPECT_FALSE(keys->keyToCopy(server, devices, std::nullopt));
    // A holder not seen for 40 days does not count; the iPad, with no date in the map, is stale too.
    EXPECT_TRUE(keys->keysElsewhere(server, devices, seenLongAgo).isEmpty());

    // Names compare lower-cased: "Alpha" before "beta".
    auto alphaAway = key("Alpha2", ManagedKey::Kind::generated, {"PHONE"});
    auto betaAway = key("beta2", ManagedKey::Kind::generated, {"PHONE"});
    // Records and listing both start with beta2, so neither order can make Alpha2 the choice; the
    // names do.
    keys = seed({betaAway, alphaAway}, {}, {{server, listing({"SHA256:beta2", "SHA256:Alpha2"})}});
    EXPECT_EQ(keys->keyToCopy(server, devices, std::nullopt), alphaAway);
}

TEST_F(LoginSelectionTest, SettingAndNormalisingTheMethod)
{
    auto keys = library(std::nullopt, LoginMethod::password());
    // Setting the device key removes the stored password entry instead of storing a new one, and
    // the change is still announced.
    keys->setLoginMethod(LoginMethod::deviceKey(), server);
    EXPECT_FALSE(keys->loginMethods().contains(server));
    EXPECT_EQ(methodChanges, QList<QUuid>{server});
    EXPECT_TRUE(stored().value("loginMethods").toObject().isEmpty());

    // Where the automatic choice is another key, choosing the device key is stored.
    keys = library(listing({"SHA256:beta"}));
    keys->chooseLoginMethod(LoginMethod::deviceKey(), server);
    EXPECT_EQ(keys->loginMethods().value(server), LoginMethod::deviceKey());
    // A chosen key need not be one the server lists: carol is kept though the listing has just
    // beta.
    keys->chooseLoginMethod(LoginMethod::key("SHA256:carol"), server);
    EXPECT_EQ(keys->loginMethodFor(server), LoginMethod::key("SHA256:carol"));
    EXPECT_EQ(methodChanges.size(), 3);

    // A device-key login where the device key is the automatic choice leaves no entry, silently.
    keys = library(std::nullopt, LoginMethod::key("SHA256:beta"));
    keys->noteWorkingKey(device.fingerprint, server);
    EXPECT_FALSE(keys->loginMethods().contains(server));
    // A working key other than the automatic choice is stored, again without an announcement, so
    // the count stays at 3.
    keys->noteWorkingKey(carol.fingerprint, server);
    EXPECT_EQ(keys->loginMethods().value(server), LoginMethod::key("SHA256:carol"));
    EXPECT_EQ(methodChanges.size(), 3);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(LoginSelectionTest, AccessRecordsFollowWhatTheServerShowed)
{
    auto keys = library(std::nullopt);
    // The list is stored sorted and without duplicates: b, a, b becomes a, b.
    keys->noteKeyLogin(server, "root", {"b", "a", "b"});
    ASSERT_EQ(changes.size(), 1);
    const ServerAccess first{clock.clock.now(), {{"root", {"a", "b"}}}};
    EXPECT_EQ(changes.last(), SshKeyChange::accessChanged(server, first));

    // The same list within the hour changes nothing; after it, the date moves.
    clock.clock.advanceSeconds(3600);
    // Clears what was written before, so that saved() speaks for the repeated login alone.
    forgetFile();
    keys->noteKeyLogin(server, "root", {"a", "b"});
    EXPECT_FALSE(saved());
    EXPECT_EQ(changes.size(), 1);
    // Exactly 3600 seconds still counts as within the hour; 3601 does not.
    clock.clock.advanceSeconds(1);
    keys->noteKeyLogin(server, "root", {"a", "b"});
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(keys->access().value(server).checkedAt, clock.clock.now());

    // Refused keys leave the login's list; unknown logins and unchanged lists do nothing.
    keys->recordAccess(server, "deploy", {"a"});
    keys->recordAccess(server, "root", {"zzz"});
    EXPECT_EQ(changes.size(), 2);
    clock.clock.advanceSeconds(5);
    // Refusing both keys empties root's list but keeps the login, and the record takes the new
    // date.
    keys->recordAccess(server, "root", {"a", "b"});
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(keys->access().value(server), (ServerAccess{clock.clock.now(), {{"root", {}}}}));

    keys->setLoginMethod(LoginMethod::password(), server);
    keys->forgetServer(server);
    EXPECT_TRUE(keys->access().isEmpty());
    EXPECT_TRUE(keys->loginMethods().isEmpty());
    // Forgetting a server is silent: the access count stays at 3, and the one method change comes
    // from setting the password.
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(methodChanges.size(), 1);
    EXPECT_TRUE(stored().value("access").toObject().isEmpty());
}
