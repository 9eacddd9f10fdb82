/*
 * Checks the stored form of a server and of its system: reading and writing JSON, cleaning and
 * counting tags, equality and hashing, and turning a detected identity into a system record. Cases
 * start from fullRecord, which has every member, or from sample(), which sets no optional ones.
 * Two spellings of the same accented word show where texts compare by canonical equivalence
 * instead of by code units.
 */
#include "core/Json.h"
#include "servers/Server.h"
#include "servers/ServerSystem.h"

#include "Printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The same word to Unicode, but four UTF-16 units here against five below, where the accent is a
// combining character. QString's own comparison calls the two different.
const QString precomposed = QStringLiteral("Caf\u00E9");
const QString decomposed = QStringLiteral("Cafe\u0301");

QJsonObject object(const char *text)
{
    return json::parse(QByteArray(text)).toObject();
}

// A record with every member present.
const char *fullRecord = R"({
    "id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "name": "Build box", "host": "fe80::1", "port": 2222,
    "user": "ci", "group": "Work", "viaID": "12345678-9abc-def0-1234-56789abcdef0",
    "hostKey": "ssh-ed25519 AAAAC3Nza", "hostKeyFingerprint": "SHA256:abc", "addedAt": 718372800.125,
    "tags": ["web", "DB"], "keyChoices": {"claude": "team"}, "ai": false, "color": "#12988f",
    "icon": "logo:debian", "system": {"kind": "linux", "distro": "debian"}, "unknown": [1, 2]
})";

// Leaves id and addedAt to the Server's own defaults, so two calls give records with different
// ids; a test that needs equal records has to copy one.
Server sample()
{
    Server s;
    s.name = QStringLiteral("db");
    s.host = QStringLiteral("db.example");
    s.user = QStringLiteral("root");
    s.group = QStringLiteral("Servers");
    s.hostKey = QStringLiteral("ssh-ed25519 AAAA");
    s.hostKeyFingerprint = QStringLiteral("SHA256:x");
    return s;
}

TEST(Server, NewRecordsGetAnIdAndTime)
{
    const Server a = sample(), b = sample();
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
    EXPECT_GT(a.addedAt.secondsSinceReferenceDate, 700000000.0); // later than 2023
    EXPECT_FALSE(a.storedTags || a.storedKeyChoices || a.storedAI || a.color || a.icon || a.system || a.viaID);
}

TEST(Server, TagsAreCleanedWhenWritten)
{
    struct Case {
        QStringList given;
        std::optional<QStringList> stored;
    };
    // Tags are trimmed, blank ones dropped, and later spellings that differ just in case or in how
    // an accent is encoded removed: Web with spaces, web, an empty text and DB leave Web and DB.
    // When nothing is left the list is absent, not empty.
    const Case cases[] = {
        {{u"  Web "_s, u"web"_s, u""_s, u"DB"_s}, QStringList{u"Web"_s, u"DB"_s}},
        {{}, std::nullopt},
        {{u" "_s, u"\t\n"_s, u"\u3000"_s}, std::nullopt},
        {{u"a b"_s, u"A B"_s, u"\u00C9t\u00E9"_s, u"E\u0301T\u00C9"_s}, QStringList{u"a b"_s, u"\u00C9t\u00E9"_s}},
        {{u"prod\n"_s, u"Prod"_s, u"staging"_s}, QStringList{u"prod"_s, u"staging"_s}},
    };
    for (const Case &c : cases) {
        Server s = sample();
        // An old tag is set first, so the cases with no result prove that setTags() clears what
        // was there.
        s.storedTags = QStringList{u"old"_s};
        s.setTags(c.given);
        EXPECT_EQ(s.storedTags, c.stored) << qPrintable(c.given.join(u'|'));
        EXPECT_EQ(s.tags(), c.stored.value_or(QStringList{}));
        EXPECT_EQ(s.toJson().contains(u"tags"_s), c.stored.has_value());
    }
}

TEST(Server, AllTagsMostUsedFirst)
{
    const auto tagged = [](QStringList tags) {
        Server s = sample();
        s.storedTags = tags; // as saved, not cleaned
        return s;
    };
    struct Case {
        QList<QStringList> servers;
        QStringList expected;
    };
    // Tags are ordered by use, then by name without regard to case: db is used twice, Api and web
    // once each. The first spelling met is the one shown. For U+1F600 and U+FF21, UTF-16 would
    // compare D83D with FF21 and put the emoji first; by scalar value it comes last.
    const Case cases[] = {
        {{{u"web"_s, u"db"_s}, {u"db"_s}, {u"Api"_s}}, {u"db"_s, u"Api"_s, u"web"_s}},
        {{{u"Web"_s}, {u"web"_s}}, {u"Web"_s}},
        {{{u"b"_s}, {u"C"_s}, {u"a"_s}}, {u"a"_s, u"b"_s, u"C"_s}},
        // Canonically equivalent spellings are one tag; order is by scalar value, not UTF-16 unit.
        {{{precomposed}, {decomposed.toLower()}}, {precomposed}},
        {{{u"\U0001F600"_s}, {u"\uFF21"_s}}, {u"\uFF21"_s, u"\U0001F600"_s}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        QList<Server> servers;
        for (const auto &tags : c.servers)
            servers.append(tagged(tags));
        servers.append(sample()); // no tags at all
        EXPECT_EQ(allServerTags(servers), c.expected);
    }
}

TEST(Server, HasTagIgnoresCaseOnly)
{
    Server s = sample();
    EXPECT_FALSE(s.hasTag(u"web"_s));
    s.setTags({u"web"_s, u"\u00C9t\u00E9"_s});
    EXPECT_TRUE(s.hasTag(u"WEB"_s));
    EXPECT_TRUE(s.hasTag(u"web"_s));
    // The text asked for is not trimmed and must match a whole tag, so neither a leading space nor
    // a part of the tag is accepted.
    EXPECT_FALSE(s.hasTag(u" web"_s));
    EXPECT_FALSE(s.hasTag(u"we"_s));
    EXPECT_TRUE(s.hasTag(u"e\u0301t\u00C9"_s));
}

TEST(Server, Address)
{
    Server s = sample();
    EXPECT_EQ(s.address(), u"root@db.example"_s);
    s.port = 2222;
    EXPECT_EQ(s.address(), u"root@db.example:2222"_s);
    // Parts are joined as they are: an empty user leaves the @, an IPv6 host gets no brackets, and
    // port 0 is written out because it is not the default port.
    s.user.clear();
    s.host = u"fe80::1"_s;
    s.port = 0;
    EXPECT_EQ(s.address(), u"@fe80::1:0"_s);
}

TEST(Server, JsonRoundTrip)
{
    const Server s = Server::fromJson(object(fullRecord));
    // Ids are read in lower case here and written in capitals.
    EXPECT_EQ(uuidText(s.id), u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s);
    EXPECT_EQ(s.port, 2222);
    // The fraction 0.125 is exact in binary, so the time can be compared without a tolerance.
    EXPECT_EQ(s.addedAt.secondsSinceReferenceDate, 718372800.125);
    EXPECT_EQ(s.tags(), (QStringList{u"web"_s, u"DB"_s}));
    EXPECT_EQ(s.keyChoices().value(u"claude"_s), u"team"_s);
    EXPECT_EQ(s.storedAI, false);
    ASSERT_TRUE(s.system.has_value());
    EXPECT_EQ(s.system->distro, u"debian"_s);

    const QJsonObject out = s.toJson();
    EXPECT_EQ(out.value(u"id"_s).toString(), u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s);
    EXPECT_EQ(out.value(u"viaID"_s).toString(), u"12345678-9ABC-DEF0-1234-56789ABCDEF0"_s);
    EXPECT_FALSE(out.contains(u"unknown"_s));
    // fullRecord has 17 members, and the unknown one is not carried over.
    EXPECT_EQ(out.size(), 16);
    EXPECT_EQ(Server::fromJson(out), s);
    EXPECT_EQ(qHash(Server::fromJson(out)), qHash(s));

    // Absent optionals are left out, never written as null.
    const Server bare = sample();
    const QJsonObject bareOut = bare.toJson();
    // QJsonObject returns its keys sorted, so this list is alphabetical.
    EXPECT_EQ(bareOut.keys(),
              (QStringList{u"addedAt"_s, u"group"_s, u"host"_s, u"hostKey"_s, u"hostKeyFingerprint"_s, u"id"_s, u"name"_s,
                           u"port"_s, u"user"_s}));
    EXPECT_EQ(Server::fromJson(bareOut), bare);
}

TEST(Server, OptionalMembersMayBeMissingOrNull)
{
    const char *optionalKeys[] = {"viaID", "color", "icon", "system", "tags", "keyChoices", "ai"};
    for (const char *key : optionalKeys) {
        // A null and a missing member must read the same. Writing the record back shows it: the
        // member is absent in both cases.
        for (const bool asNull : {false, true}) {
            QJsonObject o = object(fullRecord);
            if (asNull)
                o.insert(QLatin1String(key), QJsonValue::Null);
            else
                o.remove(QLatin1String(key));
            const Server s = Server::fromJson(o);
            EXPECT_FALSE(s.toJson().contains(QLatin1String(key))) << key;
        }
    }
    QJsonObject o = object(fullRecord);
    o.remove(u"ai"_s);
    EXPECT_FALSE(Server::fromJson(o).storedAI.has_value()); // AI stays on
}

TEST(Server, BadRecordsFail)
{
    struct Case {
        const char *key;
        QJsonValue value; // Undefined removes the key
    };
    // Each case spoils one member of a valid record, so the failure comes from that member. 70000
    // is beyond the 65535 a port can hold. A braced id is refused although QUuid's own parser
    // takes it, and one wrong element fails a whole list. viaID may be null but not a number.
    const Case cases[] = {
        {"hostKeyFingerprint", QJsonValue::Undefined},
        {"addedAt", QJsonValue::Undefined},
        {"id", QJsonValue::Null},
        {"name", QJsonValue::Null},
        {"group", QJsonValue::Undefined},
        {"port", 70000},
        {"port", -1},
        {"port", 22.5},
        {"port", u"22"_s},
        {"id", u"nope"_s},
        {"id", u"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"_s},
        {"viaID", 5},
        {"addedAt", u"2024-01-01"_s},
        {"host", 1},
        {"tags", u"web"_s},
        {"tags", QJsonArray{u"web"_s, 1}},
        {"keyChoices", QJsonObject{{u"a"_s, 1}}},
        {"ai", u"yes"_s},
        {"color", 0x12988F},
        {"system", QJsonObject{{u"distro"_s, u"debian"_s}}},
        {"system", u"linux"_s},
    };
    for (const Case &c : cases) {
        QJsonObject o = object(fullRecord);
        if (c.value.isUndefined())
            o.remove(QLatin1String(c.key));
        else
            o.insert(QLatin1String(c.key), c.value);
        EXPECT_THROW(Server::fromJson(o), DecodeError) << c.key << " " << json::compact(c.value).toStdString();
    }
    EXPECT_THROW(Server::fromJson(QJsonArray{}), DecodeError);
}

TEST(Server, EqualityLooksAtTheStoredForm)
{
    const Server a = Server::fromJson(object(fullRecord));
    Server b = a;
    EXPECT_EQ(a, b);

    Server noTags = a, emptyTags = a;
    // tags() reads an absent list as empty, but equality still tells absent from empty.
    noTags.storedTags.reset();
    emptyTags.storedTags = QStringList{};
    EXPECT_NE(noTags, emptyTags);

    // An absent setting is not the same as false, which is what the original record has.
    b.storedAI.reset();
    EXPECT_NE(a, b);
    b = a;
    // Doubles of this size lie about 0.00000012 apart, so a millisecond survives the addition and
    // must count as a difference.
    b.addedAt = a.addedAt.addingSeconds(0.001);
    EXPECT_NE(a, b);
    b = a;
    b.storedKeyChoices->insert(u"codex"_s, u"own"_s);
    EXPECT_NE(a, b);
    b = a;
    b.system->cloud = u"Hetzner"_s;
    EXPECT_NE(a, b);

    // Canonically equivalent texts are the same record and hash alike.
    Server c = a, d = a;
    c.name = precomposed;
    d.name = decomposed;
    // The map's key and value are both swapped for the other spelling, so equivalence must hold in
    // each. The hashes have to agree too, or equal records could sit side by side in a QSet.
    c.storedKeyChoices = QMap<QString, QString>{{precomposed, precomposed}};
    d.storedKeyChoices = QMap<QString, QString>{{decomposed, decomposed}};
    c.system->name = precomposed;
    d.system->name = decomposed;
    EXPECT_EQ(c, d);
    EXPECT_EQ(qHash(c), qHash(d));
    // Unlike tags, names compare with case.
    d.name = precomposed.toUpper();
    EXPECT_NE(c, d);
}

TEST(ServerSystem, JsonForm)
{
    const ServerSystem only = ServerSystem::fromJson(object(R"({"kind":"linux"})"));
    EXPECT_EQ(only.kind, u"linux"_s);
    EXPECT_FALSE(only.distro || only.distroLike || only.name || only.shortName || only.model || only.arch || only.cloud);
    EXPECT_EQ(only.toJson(), object(R"({"kind":"linux"})"));

    const auto full = object(R"({"kind":"virtualMachine","distro":"ubuntu","distroLike":["debian"],"name":"Ubuntu 24.04.1 LTS",
        "shortName":"Ubuntu","model":"KVM","arch":"x86_64","cloud":"Hetzner"})");
    EXPECT_EQ(ServerSystem::fromJson(full).toJson(), full);

    // A kind outside the app's ten is kept as it is.
    EXPECT_EQ(ServerSystem::fromJson(object(R"({"kind":"toaster"})")).toJson(), object(R"({"kind":"toaster"})"));

    const ServerSystem nullModel = ServerSystem::fromJson(object(R"({"kind":"mac","model":null})"));
    EXPECT_FALSE(nullModel.model.has_value());

    // An empty distroLike stays present through reading and writing, and so differs from an absent
    // one.
    const ServerSystem emptyLike = ServerSystem::fromJson(object(R"({"kind":"linux","distroLike":[]})"));
    ASSERT_TRUE(emptyLike.distroLike.has_value());
    EXPECT_TRUE(emptyLike.distroLike->isEmpty());
    EXPECT_EQ(emptyLike.toJson(), object(R"({"kind":"linux","distroLike":[]})"));
    EXPECT_NE(emptyLike, only);

    const ServerSystem extra = ServerSystem::fromJson(object(R"({"kind":"linux","colour":"red","arch":"arm64"})"));
    EXPECT_EQ(extra.toJson(), object(R"({"kind":"linux","arch":"arm64"})"));

    // kind is required and cannot be null; the other members may be absent but not of another
    // type, and one wrong list element is enough to fail.
    for (const char *bad : {R"({"distro":"debian"})", R"({"kind":null})", R"({"kind":3})", R"({"kind":"linux","arch":64})",
                            R"({"kind":"linux","model":1})", R"({"kind":"linux","distroLike":"debian"})",
                            R"({"kind":"linux","distroLike":["debian",1]})", R"({"kind":"linux","cloud":{}})"})
        EXPECT_THROW(ServerSystem::fromJson(object(bad)), DecodeError) << bad;
    EXPECT_THROW(ServerSystem::fromJson(QJsonValue(u"linux"_s)), DecodeError);
}

TEST(ServerSystem, Equality)
{
    ServerSystem a;
    a.kind = u"linux"_s;
    a.cloud = u"Hetzner"_s;
    ServerSystem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.cloud = u"Vultr"_s;
    EXPECT_NE(a, b);
    b.cloud.reset();
    EXPECT_NE(a, b);
    b = a;
    // kind compares with case, so this is another system.
    b.kind = u"Linux"_s;
    EXPECT_NE(a, b);
    b = a;
    // List elements also compare by canonical equivalence, and the hash must follow.
    a.distroLike = QStringList{precomposed};
    b.distroLike = QStringList{decomposed};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(ServerSystem, FromIdentity)
{
    using Kind = ServerIdentity::Kind;
    // These texts are what a saved record holds, so changing one would leave records already saved
    // with a kind that no longer matches.
    const std::pair<Kind, const char *> kinds[] = {
        {Kind::mac, "mac"},
        {Kind::linux, "linux"},
        {Kind::virtualMachine, "virtualMachine"},
        {Kind::container, "container"},
        {Kind::raspberryPi, "raspberryPi"},
        {Kind::nas, "nas"},
        {Kind::router, "router"},
        {Kind::bsd, "bsd"},
        {Kind::windows, "windows"},
        {Kind::other, "other"},
    };
    for (const auto &[kind, text] : kinds) {
        ServerIdentity identity;
        identity.kind = kind;
        const ServerSystem s = ServerSystem::fromIdentity(identity);
        EXPECT_EQ(s.kind, QLatin1String(text));
        EXPECT_FALSE(s.distroLike.has_value()); // an empty list becomes absent
        EXPECT_EQ(s.toJson().size(), 1);
    }

    ServerIdentity identity;
    identity.kind = Kind::virtualMachine;
    identity.arch = u"x86_64"_s;
    identity.distro = u"ubuntu"_s;
    identity.distroLike = {u"debian"_s};
    identity.name = u"Ubuntu 24.04.1 LTS"_s;
    // An empty text stays in the record as present, unlike an empty distroLike, which is turned
    // into an absent one.
    identity.shortName = u""_s;
    identity.model = u"KVM"_s;
    identity.cloud = u"Hetzner"_s;
    const ServerSystem s = ServerSystem::fromIdentity(identity);
    EXPECT_EQ(s.toJson(), object(R"({"kind":"virtualMachine","arch":"x86_64","distro":"ubuntu","distroLike":["debian"],
        "name":"Ubuntu 24.04.1 LTS","shortName":"","model":"KVM","cloud":"Hetzner"})"));

    // A new cloud provider is a different system, so the server is saved again.
    identity.cloud = u"Vultr"_s;
    EXPECT_NE(ServerSystem::fromIdentity(identity), s);
}

} // namespace
