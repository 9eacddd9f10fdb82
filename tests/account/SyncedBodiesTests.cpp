// The coding of account item bodies, the ledger and the join question's counts.

#include "account/JoinCounts.h"
#include "account/Ledger.h"
#include "account/ServerMergePlan.h"
#include "account/SyncService.h"
#include "account/SyncSteps.h"
#include "account/SyncedBodies.h"

#include "core/Defaults.h"
#include "core/Json.h"
#include "forwards/ForwardLibrary.h"
#include "servers/ServerStore.h"
#include "terminal/snippets/SnippetLibrary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The parsed date is dereferenced without a check, so pass only text the parser accepts, such as
// 2026-01-02T03:04:05Z.
Date at(const char *iso)
{
    return *parseSyncedDate(QJsonValue(QString::fromLatin1(iso)));
}

// Sets just the fields a body must have, leaving the group empty and the optional fields unset.
// The tests count on that: one compares the encoded bytes exactly, and others change a single key
// of this body, so that key alone decides the outcome.
SyncedServer plainServer()
{
    SyncedServer s;
    s.name = QStringLiteral("alpha");
    s.host = QStringLiteral("alpha.example.org");
    s.port = 2222;
    s.user = QStringLiteral("ann");
    s.hostKey = QStringLiteral("ssh-ed25519 AAAA");
    s.hostKeyFingerprint = QStringLiteral("SHA256:abc");
    s.addedAt = at("2026-01-02T03:04:05Z");
    return s;
}

} // namespace

TEST(SyncedBodies, KeysBecomeSnakeCaseAndBack)
{
    // A run of capitals counts as one word, and its last capital starts the next word if
    // lower-case letters follow: URLValue splits into URL and Value. Both viaId and viaID give
    // via_id, so the way back cannot restore the original capitals.
    const std::pair<const char *, const char *> cases[] = {
        {"hostKeyFingerprint", "host_key_fingerprint"},
        {"viaId", "via_id"},
        {"viaID", "via_id"},
        {"URLValue", "url_value"},
        {"name", "name"},
        {"distroLike", "distro_like"},
    };
    for (const auto &[camel, snake] : cases)
        EXPECT_EQ(snakeCaseKey(QString::fromLatin1(camel)), QString::fromLatin1(snake)) << camel;
    EXPECT_EQ(camelCaseKey(QStringLiteral("host_key_fingerprint")), QStringLiteral("hostKeyFingerprint"));
    // Underscores at the ends stay, while a run of them inside is a single word break. The word
    // after a break keeps just its first capital, so ID becomes Id.
    EXPECT_EQ(camelCaseKey(QStringLiteral("_via__ID_")), QStringLiteral("_viaId_"));
    EXPECT_EQ(camelCaseKey(QStringLiteral("plain")), QStringLiteral("plain"));
    // The keys of a data map are left alone.
    const QJsonObject record{{QStringLiteral("keyChoices"), QJsonObject{{QStringLiteral("claudeCode"), QStringLiteral("x")}}},
                             {QStringLiteral("addedAt"), 1}};
    // The second argument names keys whose values are data. The key itself is still converted, to
    // key_choices, but claudeCode inside it is a name someone looks up later and must not turn
    // into claude_code.
    EXPECT_EQ(toSyncedKeys(record, {QStringLiteral("keyChoices")}).toObject(),
              (QJsonObject{{QStringLiteral("key_choices"), QJsonObject{{QStringLiteral("claudeCode"), QStringLiteral("x")}}},
                           {QStringLiteral("added_at"), 1}}));
}

TEST(SyncedBodies, AServerBodyHasOnlyItsRequiredKeysInOrder)
{
    const QByteArray body = encodeSyncedBody(plainServer().toBody());
    // The comparison is byte for byte: keys stand in alphabetical order, the empty group is
    // written out, and unset optional fields leave no key at all, not a null.
    EXPECT_EQ(body,
              QByteArray(R"({"added_at":"2026-01-02T03:04:05Z","group":"","host":"alpha.example.org",)"
                         R"("host_key":"ssh-ed25519 AAAA","host_key_fingerprint":"SHA256:abc","name":"alpha",)"
                         R"("port":2222,"user":"ann"})"));
    EXPECT_EQ(SyncedServer::fromBody(body), plainServer());
}

TEST(SyncedBodies, ServersRoundTripWithTheirOptionalFields)
{
    Server local;
    local.name = QStringLiteral("beta");
    local.host = QStringLiteral("beta.example.org");
    local.user = QStringLiteral("bob");
    local.viaID = QUuid::createUuid();
    local.addedAt = at("2026-03-04T05:06:07Z");
    // An empty list that is present, as opposed to no list. The body cannot tell the two apart,
    // which is why the expected value is reset to no list before the comparison below.
    local.storedTags = QStringList{};
    local.storedKeyChoices = QMap<QString, QString>{{QStringLiteral("claude"), QStringLiteral("fp1")}};
    local.storedAI = false;
    local.system = ServerSystem{QStringLiteral("linux"), QStringLiteral("debian"), QStringList{QStringLiteral("x")}};
    const QByteArray body = encodeSyncedBody(syncedServer(local).toBody());
    EXPECT_FALSE(body.contains("\"tags\"")) << body.constData(); // an empty tag list is left out
    EXPECT_TRUE(body.contains(uuidText(*local.viaID).toUtf8()));
    EXPECT_TRUE(body.contains("\"distro_like\""));
    const auto read = SyncedServer::fromBody(body);
    ASSERT_TRUE(read);
    // The body carries no id of its own, so the caller supplies the one the item is filed under.
    Server back = read->server(local.id);
    local.storedTags.reset();
    EXPECT_EQ(back, local);

    // Tags are cleaned on the way in; a lower-case relay id reads.
    QJsonObject o = plainServer().toBody();
    // Cleaning trims each tag, drops the blank ones and keeps the first spelling of tags that
    // differ only in case: " Web " becomes Web, web repeats it, and the two spaces vanish, leaving
    // one tag.
    o.insert(QStringLiteral("tags"), QJsonArray{QStringLiteral(" Web "), QStringLiteral("web"), QStringLiteral("  ")});
    o.insert(QStringLiteral("via_id"), uuidText(*local.viaID).toLower());
    const auto cleaned = SyncedServer::fromBody(encodeSyncedBody(o));
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(cleaned->viaId, local.viaID);
    EXPECT_EQ(cleaned->server(local.id).storedTags, QStringList{QStringLiteral("Web")});
    // When cleaning leaves no tag, the server gets no list at all rather than an empty one, the
    // same result as a body without the key.
    o.insert(QStringLiteral("tags"), QJsonArray{QStringLiteral(" ")});
    EXPECT_EQ(SyncedServer::fromBody(encodeSyncedBody(o))->server(local.id).storedTags, std::nullopt);
}

TEST(SyncedBodies, UnfitBodiesReadAsNothing)
{
    // Starts from a body that reads well and alters one key, so a refusal can only come from that
    // key. An undefined value stands for taking the key out.
    const auto with = [](const char *key, const QJsonValue &value) {
        QJsonObject o = plainServer().toBody();
        if (value.isUndefined())
            o.remove(QLatin1String(key));
        else
            o.insert(QLatin1String(key), value);
        return encodeSyncedBody(o);
    };
    // Types are strict and nothing is coerced: 65536 is one past the largest port, 22.5 is not
    // whole, and "22" is text. Dates with fractions of a second are refused as well. via_id and ai
    // may be absent, but if present and malformed they sink the whole body instead of being
    // ignored.
    const QByteArray unfit[] = {
        QByteArray("not json"),
        QByteArray("[1]"),
        with("name", QJsonValue(QJsonValue::Undefined)),
        with("port", 65536),
        with("port", 22.5),
        with("port", QStringLiteral("22")),
        with("added_at", QStringLiteral("2026-01-02T03:04:05.250Z")),
        with("added_at", QStringLiteral("yesterday")),
        with("via_id", QStringLiteral("not-a-uuid")),
        with("ai", QStringLiteral("yes")),
    };
    for (const QByteArray &body : unfit)
        EXPECT_FALSE(SyncedServer::fromBody(body)) << body.constData();
    // Other kinds of body are as strict: a number is no date, a tenth of a second is too fine, and
    // 1 does not pass for true.
    EXPECT_FALSE(SyncedKeyRemoval::fromBody(R"({"env_name":"A","removed_at":1.5})"));
    EXPECT_FALSE(SyncedRecoveryCode::fromBody(R"({"device_name":"d","made_at":"2026-01-02T03:04:05.1Z"})"));
    EXPECT_FALSE(SyncedPasswordSetting::fromBody(R"({"enabled":1})"));
}

TEST(SyncedBodies, ServerAccessKeepsLoginNamesAndWritesWholeSeconds)
{
    SyncedServerAccess access;
    // The fraction is cut off on writing, not rounded: .75 would round up to 00:00:01, yet the
    // body says 00:00:00. The date read back is therefore compared with the whole second and not
    // with this value.
    access.checkedAt = Date::fromUnix(1767225600.75);
    // The underscore matters: login names are data, and a reader that converted every key would
    // return deployUser, which is a different login.
    access.logins.insert(QStringLiteral("deploy_user"), {QStringLiteral("SHA256:a")});
    const QByteArray body = access.encode();
    EXPECT_EQ(body, QByteArray(R"({"checked_at":"2026-01-01T00:00:00Z","logins":{"deploy_user":["SHA256:a"]}})"));
    const auto read = SyncedServerAccess::decode(body);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->logins, access.logins);
    EXPECT_EQ(read->checkedAt, Date::fromUnix(1767225600));
}

TEST(SyncedBodies, SettingTables)
{
    // An empty table is still written, as an empty list under its key.
    EXPECT_EQ(encodeSyncedBody(SyncedKeyDefaults::fromTable({}).toBody()), QByteArray(R"({"defaults":[]})"));
    // B is listed twice with different fingerprints. The later entry wins, so the table holds 3
    // for B and not 1.
    const auto defaults = SyncedKeyDefaults::fromBody(
        R"({"defaults":[{"env_name":"B","fingerprint":"1"},{"env_name":"A","fingerprint":"2"},{"env_name":"B","fingerprint":"3"}]})");
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->table(),
              (QMap<QString, QString>{{QStringLiteral("A"), QStringLiteral("2")}, {QStringLiteral("B"), QStringLiteral("3")}}));
    // The table is a map sorted by name, so the list made from it starts with A although the body
    // above started with B. Equal tables thus give lists in the same order.
    EXPECT_EQ(SyncedKeyDefaults::fromTable(defaults->table()).defaults.first().envName, QStringLiteral("A"));

    // A key needs a slash with text after it to become a dismissal. Of these four, noslash and S3/
    // are dropped without an error, leaving two; further slashes, as in S2/kind/with/slash,
    // survive the round trip.
    const QMap<QString, QString> table{{QStringLiteral("S1/sandbox"), QStringLiteral("d1")},
                                       {QStringLiteral("S2/kind/with/slash"), QStringLiteral("d2")},
                                       {QStringLiteral("noslash"), QStringLiteral("d3")},
                                       {QStringLiteral("S3/"), QStringLiteral("d4")}};
    const SyncedNoticeDismissals dismissals = SyncedNoticeDismissals::fromTable(table);
    EXPECT_EQ(dismissals.dismissed.size(), 2);
    const auto back = SyncedNoticeDismissals::fromBody(encodeSyncedBody(dismissals.toBody()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->table(),
              (QMap<QString, QString>{{QStringLiteral("S1/sandbox"), QStringLiteral("d1")},
                                      {QStringLiteral("S2/kind/with/slash"), QStringLiteral("d2")}}));
}

TEST(SyncLedger, NotesSettlesAndSurvivesARestart)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    Ledger ledger;
    // The last argument tells a deletion (true) from a put (false). An id is owed as one or the
    // other: the second note moves A from the puts to the deletes, so the latest change decides
    // what is sent.
    ledger.note(SyncKind::snippet, QStringLiteral("A"), false);
    ledger.note(SyncKind::snippet, QStringLiteral("A"), true);
    EXPECT_EQ(ledger.pending(SyncKind::snippet).puts, QSet<QString>{});
    EXPECT_EQ(ledger.pending(SyncKind::snippet).deletes, QSet<QString>{QStringLiteral("A")});
    ledger.note(SyncKind::snippet, QStringLiteral("A"), false);
    // Settling a put clears what was owed and records the id as seen in the account. Settling a
    // deletion, further down, takes the id out of seen again.
    ledger.settle(SyncKind::snippet, QStringLiteral("A"), false);
    EXPECT_EQ(Ledger::ids(SyncKind::snippet, ledger.seen), QSet<QString>{QStringLiteral("A")});
    EXPECT_TRUE(ledger.pending(SyncKind::snippet).puts.isEmpty());
    // B stays unsettled on purpose of the check below: the saved ledger then holds a pending put
    // as well as a seen id, and both must come back.
    ledger.note(SyncKind::server, QStringLiteral("B"), false);
    ledger.save(defaults);

    // A second Defaults on the same file stands in for the restart, since it has only what the
    // first one wrote.
    Defaults reopened(dir.filePath(QStringLiteral("defaults.json")));
    EXPECT_EQ(Ledger::load(reopened), ledger);
    ledger.settle(SyncKind::snippet, QStringLiteral("A"), true);
    EXPECT_TRUE(Ledger::ids(SyncKind::snippet, ledger.seen).isEmpty());

    // A stored ledger missing one of its maps is no ledger.
    reopened.setValue(QStringLiteral("sync.ledger"),
                      QJsonObject{{QStringLiteral("seen"), QJsonObject{}}, {QStringLiteral("puts"), QJsonObject{}}});
    // The two maps that are present do not rescue the rest: the whole value is discarded and
    // loading gives an empty ledger, not a partly filled one.
    EXPECT_EQ(Ledger::load(reopened), Ledger());
}

TEST(DeviceSeen, WordsTheLastSightingByCalendarDay)
{
    // The zone is passed in because calendar days depend on it; with the machine's own zone the
    // results would vary from place to place.
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    // One in the morning, so that elapsed time and calendar days disagree. 23:00 on the 18th is
    // two hours back but already yesterday, and noon on the 16th is about two and a half days back
    // but counts as 3. Thirty days is the last count given in days; at 31 the date itself is
    // shown.
    const Date now = at("2026-12-19T01:00:00Z");
    const std::pair<const char *, QString> cases[] = {
        {"2026-12-19T00:10:00Z", QStringLiteral("Seen today")},
        {"2026-12-18T23:00:00Z", QStringLiteral("Seen yesterday")}, // under a day ago, but yesterday
        {"2026-12-16T12:00:00Z", QStringLiteral("Seen 3 days ago")},
        {"2026-11-19T12:00:00Z", QStringLiteral("Seen 30 days ago")},
        {"2026-11-18T12:00:00Z", QStringLiteral("Not seen since 18 Nov 2026")},
        {"2026-12-20T12:00:00Z", QStringLiteral("Seen today")}, // a clock ahead of this one
    };
    for (const auto &[seen, text] : cases)
        EXPECT_EQ(deviceSeenText(at(seen), now, utc), text) << seen;
}

TEST(JoinCounts, CountsWhatTheAccountLacks)
{
    // This server and the account's are one machine under two ids: the user is the same and the
    // hosts differ only in case. Matching has to go by machine, as the ids never agree.
    Server mine;
    mine.host = QStringLiteral("Box.example.org");
    mine.user = QStringLiteral("ann");
    Server theirs = mine;
    theirs.id = QUuid::createUuid();
    theirs.host = QStringLiteral("box.example.org");
    Server fresh;
    fresh.host = QStringLiteral("new.example.org");

    QHash<QUuid, Server> account;
    account.insert(theirs.id, theirs);
    EXPECT_EQ(serversMissingFrom({mine, fresh}, account), QList<QUuid>{fresh.id}); // the matched one is the account's
    // The matched server's password counts under the account's server.
    EXPECT_EQ(passwordsMissingFrom({mine, fresh}, {mine.id}, account, {}), QList<QUuid>{theirs.id});
    // The account already has a password under its own id for the matched server, so nothing is
    // missing although the local id is not in that set.
    EXPECT_TRUE(passwordsMissingFrom({mine, fresh}, {mine.id}, account, {theirs.id}).isEmpty());
    EXPECT_TRUE(serversMissingFrom({}, account).isEmpty());
    // A key listed twice is reported once, so the question does not overstate the count.
    EXPECT_EQ(missingFrom(QStringList{QStringLiteral("k1"), QStringLiteral("k1")}, QSet<QString>{}),
              QStringList{QStringLiteral("k1")});
}

TEST(JoinCounts, TheSummaryListsTheKindsInTheirPlaces)
{
    // Adds the parts in the order given, which lets the cases below show that the summary does its
    // own ordering.
    const auto counts = [](std::initializer_list<JoinCount> parts) {
        JoinCounts c;
        for (const JoinCount &part : parts)
            c.add(part);
        return c;
    };
    // The first number is the kind's place in the sentence and the second its count, followed by
    // the singular and plural wording. Here place 0 holds 2 servers.
    const JoinCount servers{0, 2, "server", "servers"};
    const JoinCount keys{1, 1, "API key", "API keys"};
    const JoinCount sshKeys{3, 3, "SSH key", "SSH keys"};
    const JoinCount forwards{5, 1, "port forward", "port forwards"};
    const JoinCount none{4, 0, "snippet", "snippets"};
    const std::pair<JoinCounts, QString> cases[] = {
        {counts({}), QString()},
        {counts({none}), QString()},
        {counts({JoinCount{0, 1, "server", "servers"}}), QStringLiteral("1 server")},
        {counts({none, servers}), QStringLiteral("2 servers")},
        // Added in any order, each stands in its place, and no comma before "and".
        {counts({forwards, sshKeys, servers, keys}), QStringLiteral("2 servers, 1 API key, 3 SSH keys and 1 port forward")},
    };
    for (const auto &[c, text] : cases)
        EXPECT_EQ(thisMacSummary(c), text);
    // Emptiness goes by the counts, not by whether anything was added: a kind with a count of 0
    // leaves the summary empty.
    EXPECT_TRUE(counts({none}).isEmpty());
    EXPECT_FALSE(counts({none, keys}).isEmpty());
    EXPECT_EQ(joinQuestionText(QStringLiteral("computer"), std::nullopt, counts({keys, servers})),
              QStringLiteral("Add this computer's 2 servers and 1 API key to your new account?"));
}

TEST(JoinCounts, EachSyncedKindCountsItsOwnStoreInItsPlace)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    // The shelf callbacks are inert: the first returns nothing and the others do nothing, so the
    // service starts with nothing from the shelf.
    SyncService sync(defaults, SyncService::AccountShelf{[] { return std::nullopt; }, [](const QString &) {}, [] {}, [] {}});
    ServerStore servers(dir.filePath(QStringLiteral("servers.json")));
    SnippetLibrary snippets(dir.filePath(QStringLiteral("snippets.json")), defaults);
    ForwardLibrary forwards(dir.filePath(QStringLiteral("forwards.json")));
    SyncStores stores;
    // Given in the reverse of the order the final sentence uses, so that order must come from each
    // kind's place. Only three stores are given, and the counting has to cope with the kinds that
    // have none.
    stores.give(&forwards);
    stores.give(&snippets);
    stores.give(&servers);
    installJoinCounts(sync, stores);
    ASSERT_TRUE(sync.joinCounts);
    // Asked once while the stores are empty and again after they are filled. The second answer
    // differs, so the counts must be taken at each call and not when they are installed.
    EXPECT_TRUE(sync.joinCounts(JoinAccount{}).isEmpty());

    Server box;
    box.host = QStringLiteral("box.example.org");
    Server other;
    other.host = QStringLiteral("other.example.org");
    servers.add(box);
    servers.add(other);
    Snippet snippet;
    snippet.id = QUuid::createUuid();
    snippet.name = QStringLiteral("deploy");
    snippets.put(snippet);
    // The same id put again replaces the first entry, so the sentence says 1 snippet.
    snippets.put(snippet);
    SavedForward forward;
    forward.id = QUuid::createUuid();
    forwards.put(forward);
    EXPECT_EQ(joinQuestionText(thisDeviceWord(), std::nullopt, sync.joinCounts(JoinAccount{})),
              QStringLiteral("Add this computer's 2 servers, 1 snippet and 1 port forward to your new account?"));
}

TEST(JoinCounts, SignOutAndRemovalSentences)
{
    const QString base = QStringLiteral("Its servers, API keys and passwords are removed from this computer. They stay safe "
                                        "in your account, and come back when you sign in.");
    // Zero and negative numbers add no sentence about keys. One key takes "stays" and several take
    // "stay", so the verb has to follow the count as well as the noun.
    const std::pair<int, QString> keys[] = {
        {-1, base},
        {0, base},
        {1, base + QStringLiteral(" 1 SSH key made on this computer stays on it.")},
        {5, base + QStringLiteral(" 5 SSH keys made on this computer stay on it.")},
    };
    for (const auto &[n, text] : keys)
        EXPECT_EQ(signOutSummary(thisDeviceWord(), n), text) << n;
    // The last argument picks the cause: true when the account itself was deleted, false when only
    // this device was removed from it.
    EXPECT_EQ(removedNoticeText(QStringLiteral("computer"), QStringLiteral("ann@example.org"), true),
              QStringLiteral("ann@example.org's account was deleted on another device, so its servers and keys were "
                             "cleared from this computer."));
    EXPECT_EQ(removedNoticeText(QStringLiteral("computer"), QStringLiteral("ann@example.org"), false),
              QStringLiteral("This computer was removed from ann@example.org on another device, so its servers and keys "
                             "were cleared from it."));
}

TEST(JoinCounts, KeysAndIdsTheAccountHoldsAreNotCounted)
{
    const QUuid snippet = QUuid::createUuid();
    const QUuid forward = QUuid::createUuid();
    // The id the account holds appears twice and both copies must go, which leaves only the third.
    const QList<QUuid> snippets{snippet, snippet, QUuid::createUuid()};
    EXPECT_EQ(missingFrom(snippets, QSet<QUuid>{snippet}), QList<QUuid>{snippets.at(2)});
    EXPECT_EQ(missingFrom(QList<QUuid>{forward}, QSet<QUuid>{}), QList<QUuid>{forward});
    const QStringList keys{QStringLiteral("SHA256:a"), QStringLiteral("SHA256:b"), QStringLiteral("SHA256:a")};
    EXPECT_EQ(missingFrom(keys, QSet<QString>{QStringLiteral("SHA256:b")}),
              QStringList{QStringLiteral("SHA256:a")}); // once, though listed twice
}

namespace {
// No id is set here, so the tests depend on each new Server having its own. The added date counts
// seconds from the reference date and matters only where two account records compete.
Server machine(const char *host, const char *user = "ann", double added = 0)
{
    Server s;
    s.host = QString::fromLatin1(host);
    s.user = QString::fromLatin1(user);
    s.addedAt = Date::fromReference(added);
    return s;
}
// Keeps the order of the list, so comparisons made through it check the order of a plan's servers
// too.
QList<QUuid> ids(const QList<Server> &servers)
{
    QList<QUuid> out;
    for (const Server &s : servers)
        out << s.id;
    return out;
}
} // namespace

TEST(ServerMergePlan, DeletesRemovalsAndChangesFollowTheLedger)
{
    const Server kept = machine("kept");
    const Server changed = machine("changed");
    const Server goneElsewhere = machine("gone");
    const Server deletedHere = machine("deleted");
    // A copy, so it shares its id with the changed server and differs only in name: it is the
    // account's outdated record of the same server.
    Server stale = changed;
    stale.name = QStringLiteral("old name");
    QHash<QUuid, Server> account{{kept.id, kept}, {changed.id, stale}, {deletedHere.id, deletedHere}};
    const QUuid neverThere = QUuid::createUuid();

    // The arguments are the servers here, the account's, the ids seen in the account, the pending
    // puts and the pending deletes. The server kept on both sides calls for nothing. The one seen
    // before but now absent from the account was removed elsewhere. The pending delete of an id
    // the account never held is dropped, as there is nothing to delete.
    const ServerMergePlan plan = serverMergePlan({kept, changed, goneElsewhere}, account,
                                                 {kept.id, changed.id, goneElsewhere.id, deletedHere.id},
                                                 {changed.id, goneElsewhere.id}, {deletedHere.id, neverThere});
    EXPECT_EQ(plan.deleteFromAccount, QList<QUuid>{deletedHere.id});
    EXPECT_EQ(ids(plan.removeHere), QList<QUuid>{goneElsewhere.id}); // a pending change does not save it
    EXPECT_EQ(ids(plan.sendToAccount), QList<QUuid>{changed.id});
    EXPECT_TRUE(plan.replaceHere.isEmpty());
    // Three records less the deleted one leaves two. The changed server is held there in its local
    // form, as the account will be once the plan is carried out.
    EXPECT_EQ(plan.accountAfter.size(), 2);
    EXPECT_EQ(plan.accountAfter.value(changed.id), changed);
}

TEST(ServerMergePlan, ANewServerForAMachineTheAccountHoldsIsReplacedByTheAccountsRecord)
{
    Server older = machine("box.example.org", "ann", 10);
    older.storedTags = QStringList{QStringLiteral("web")};
    const Server newer = machine("box.example.org", "ann", 20);
    // Matches both account records, since case in the host is ignored. The one added at 10 is
    // chosen over the one added at 20.
    Server mine = machine("BOX.example.org");
    mine.group = QStringLiteral("Work");
    mine.storedTags = QStringList{QStringLiteral("WEB"), QStringLiteral("db")};
    Server behind = machine("inner.example.org");
    // Its relay is the local record about to be replaced. Unless this id is rewritten, the server
    // would point at one that no longer exists here.
    behind.viaID = mine.id;
    const QHash<QUuid, Server> account{{older.id, older}, {newer.id, newer}};

    // Nothing is seen or pending, so both local servers count as new to the account; the matching
    // of machines applies to such servers.
    const ServerMergePlan plan = serverMergePlan({mine, behind}, account, {}, {}, {});
    ASSERT_EQ(plan.replaceHere.size(), 1);
    EXPECT_EQ(plan.replaceHere.first().first.id, mine.id);
    // Each pair holds the local server and the record that takes its place. The account's empty
    // group is filled from the local one, and tags are joined ignoring case: WEB is already there
    // as web, so only db is added.
    const Server merged = plan.replaceHere.first().second;
    EXPECT_EQ(merged.id, older.id); // the earliest added
    EXPECT_EQ(merged.group, QStringLiteral("Work"));
    EXPECT_EQ(merged.storedTags, (QStringList{QStringLiteral("web"), QStringLiteral("db")}));
    // The merged record and the server behind it, whose relay now names the account's record.
    ASSERT_EQ(plan.sendToAccount.size(), 2);
    // The relay's record comes before the server that refers to it.
    EXPECT_EQ(plan.sendToAccount[0].id, older.id);
    EXPECT_EQ(plan.sendToAccount[1].id, behind.id);
    EXPECT_EQ(plan.sendToAccount[1].viaID, older.id);

    // A merge that changes nothing sends nothing, and counts nothing for the join question.
    Server plain = machine("box.example.org", "ann", 30);
    plain.storedTags = QStringList{QStringLiteral("web")};
    const ServerMergePlan quiet = serverMergePlan({plain}, {{older.id, older}}, {}, {}, {});
    older.group.clear();
    EXPECT_TRUE(quiet.sendToAccount.isEmpty());
    // The local copy is still replaced, because it has to take on the account's id even when there
    // is nothing to send.
    EXPECT_EQ(quiet.replaceHere.size(), 1);
}
