// The key library's other changes: making a default, moving a key between variables, removing with
// its tombstone's lifetime, loading a stored index, and taking in the account's keys and tombstones
// without echoing them back.

#include "agents/ApiKeyLibrary.h"
#include "core/Clock.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Kind = ApiKeyChange::Kind;

const QString openAI = QStringLiteral("OPENAI_API_KEY");
const QString groq = QStringLiteral("GROQ_API_KEY");
const QString xai = QStringLiteral("XAI_API_KEY");

struct Changes : ::testing::Test {
    ScopedManualClock time;
    MemorySecretStore store;
    ScopedSecretStore scoped{store};
    QList<Kind> reports;
    int serverCalls = 0;
    std::unique_ptr<ApiKeyLibrary> library;

    void SetUp() override { library = fresh(); }
    std::unique_ptr<ApiKeyLibrary> fresh()
    {
        auto made = std::make_unique<ApiKeyLibrary>();
        made->onChange = [this](const ApiKeyChange &change) { reports.append(change.kind); };
        made->onServerKeysChanged = [this] { ++serverCalls; };
        return made;
    }
    ApiKey add(const char *value, const QString &envName, bool makeDefault = false)
    {
        const ApiKey key = library->add(QString::fromLatin1(value), QString::fromLatin1(value), envName, makeDefault);
        reports.clear();
        serverCalls = 0;
        return key;
    }
};

TEST_F(Changes, MakeDefaultReportsEvenWhenTheKeyWasTheDefault)
{
    const ApiKey a = add("sk-a", openAI);
    const ApiKey b = add("sk-b", openAI);
    library->makeDefault(b);
    EXPECT_EQ(library->defaultKey(openAI), b);
    library->makeDefault(b);
    EXPECT_EQ(reports, QList<Kind>({Kind::defaults, Kind::defaults}));
    EXPECT_EQ(fresh()->defaultKey(openAI), b);
    EXPECT_EQ(serverCalls, 0);
    (void)a;
}

TEST_F(Changes, MovingAKeyRemembersWhereItCameFromAndHandsItsDefaultOn)
{
    const ApiKey a = add("sk-a", openAI);
    const ApiKey b = add("sk-b", openAI);

    library->move(a, groq);
    ApiKey moved = *library->key(a.fingerprint);
    EXPECT_EQ(moved.envName, groq);
    EXPECT_EQ(moved.movedFrom, openAI);
    EXPECT_EQ(library->keys().first().fingerprint, a.fingerprint); // keeps its place
    EXPECT_EQ(library->defaultKey(openAI), b);                     // the next key of the old variable
    EXPECT_EQ(library->defaultKey(groq), moved);                   // the new variable had none
    EXPECT_EQ(reports, QList<Kind>({Kind::saved, Kind::defaults}));
    EXPECT_EQ(serverCalls, 1);

    // On from Groq to xAI: movedFrom is Groq; back to Groq: cleared.
    library->move(moved, xai);
    EXPECT_EQ(library->key(a.fingerprint)->movedFrom, groq);
    EXPECT_FALSE(library->defaults().contains(groq));
    library->move(*library->key(a.fingerprint), groq);
    EXPECT_EQ(library->key(a.fingerprint)->movedFrom, std::nullopt);
    EXPECT_EQ(fresh()->keys(), library->keys());

    // To the variable it has, or a key not here: nothing saved, reported or told.
    reports.clear();
    serverCalls = 0;
    store.setUnavailable(true);
    library->move(*library->key(a.fingerprint), groq);
    library->move(ApiKey{QStringLiteral("sha256:none"), {}, openAI, {}, {}, {}}, groq);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(serverCalls, 0);
}

TEST_F(Changes, ASecondKeyMovedInDoesNotTakeTheDefault)
{
    const ApiKey g = add("gsk_1", groq);
    const ApiKey a = add("sk-a", openAI);
    library->move(a, groq);
    EXPECT_EQ(library->defaultKey(groq), g);
    EXPECT_FALSE(library->defaults().contains(openAI));
    EXPECT_EQ(reports, QList<Kind>({Kind::saved, Kind::defaults}));
}

TEST_F(Changes, RemovingKeepsTombstonesForAYear)
{
    const ApiKey a = add("sk-a", openAI);
    const ApiKey b = add("sk-b", openAI);
    const ApiKey c = add("sk-c", openAI);
    library->remove(a);
    EXPECT_EQ(library->defaultKey(openAI), b);
    EXPECT_EQ(reports, QList<Kind>({Kind::removed, Kind::defaults}));
    EXPECT_EQ(serverCalls, 1);
    EXPECT_EQ(ApiKeyVault::value(a.fingerprint), std::nullopt);

    time.clock.advanceSeconds(364 * 86400.0);
    library->remove(b);
    EXPECT_TRUE(library->removed().contains(a.fingerprint)); // 364 days old: kept
    time.clock.advanceSeconds(86400.0);
    library->remove(c);
    EXPECT_FALSE(library->removed().contains(a.fingerprint)); // 365 days: dropped
    EXPECT_TRUE(library->removed().contains(b.fingerprint));
    EXPECT_FALSE(library->defaults().contains(openAI)); // its last key went
    EXPECT_EQ(fresh()->removed(), library->removed());
}

TEST_F(Changes, AFailedIndexSaveKeepsTheChangeButReportsNothing)
{
    const ApiKey a = add("sk-a", openAI);
    const ApiKey b = add("sk-b", openAI);
    store.setUnavailable(true);
    EXPECT_ANY_THROW(library->makeDefault(b));
    EXPECT_EQ(library->defaultKey(openAI), b);
    EXPECT_TRUE(reports.isEmpty());
    (void)a;
}

TEST_F(Changes, StoredIndexesLoadOrLeaveTheLibraryEmptyWithAProblem)
{
    const struct {
        const char *index;
        bool problem;
        int keys;
    } cases[] = {
        {R"({"keys":[{"fingerprint":"f","label":"L","envName":"OPENAI_API_KEY","last4":"1234","addedAt":1.5}],"defaults":{}})",
         false, 1},
        {"not json", true, 0},
        {R"({"defaults":{}})", true, 0},
        {R"({"keys":[]})", true, 0},
        {R"({"keys":[{"fingerprint":"f"}],"defaults":{}})", true, 0},
    };
    for (const auto &c : cases) {
        ApiKeyVault::saveIndex(QByteArray(c.index));
        const auto loaded = fresh();
        EXPECT_EQ(loaded->problem().has_value(), c.problem) << c.index;
        EXPECT_EQ(loaded->keys().size(), c.keys) << c.index;
        EXPECT_TRUE(loaded->removed().isEmpty()) << c.index;
    }
}

TEST_F(Changes, AnUnreadableIndexIsKeptAsideBeforeTheFirstSave)
{
    ApiKeyVault::saveIndex(QByteArray("{damaged"));
    library = fresh();
    ASSERT_TRUE(library->problem());
    library->add(QStringLiteral("sk-new"), QStringLiteral("New"), openAI, false);
    const auto kept = ApiKeyVault::value(QStringLiteral("unreadable-index-")
                                         + time.clock.now().toQDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    EXPECT_EQ(kept, QStringLiteral("{damaged"));
    EXPECT_EQ(fresh()->keys().size(), 1);
}

TEST_F(Changes, KeysFromTheAccountAreTakenInWithoutAReport)
{
    const ApiKey local = add("sk-a", openAI);
    const SyncedApiKey same{local.label, local.envName, QStringLiteral("sk-a"), local.addedAt, std::nullopt};
    ASSERT_EQ(library->syncedRecord(local), same);

    // The same record with its value here: nothing changes.
    QSignalSpy keysChanged(library.get(), &ApiKeyLibrary::keysChanged);
    library->applySynced(same);
    EXPECT_EQ(keysChanged.count(), 0);

    // A new key, pasted with spaces, and one that clears a tombstone.
    const ApiKey gone = add("gsk_gone", groq);
    library->remove(gone);
    reports.clear();
    serverCalls = 0;
    library->applySynced({QStringLiteral("Home"), groq, QStringLiteral(" gsk_gone \n"), Date::fromReference(5), std::nullopt});
    const auto back = library->key(gone.fingerprint);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->last4, QStringLiteral("gone"));
    EXPECT_EQ(back->addedAt, Date::fromReference(5));
    EXPECT_FALSE(library->removed().contains(gone.fingerprint));
    EXPECT_EQ(ApiKeyVault::value(gone.fingerprint), QStringLiteral("gsk_gone"));

    // A known key that comes moved tells the servers; defaults are never touched.
    library->applySynced({local.label, xai, QStringLiteral("sk-a"), local.addedAt, openAI});
    EXPECT_EQ(library->key(local.fingerprint)->envName, xai);
    EXPECT_EQ(library->defaults().value(openAI), local.fingerprint);
    EXPECT_EQ(serverCalls, 1);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(fresh()->keys(), library->keys());
}

TEST_F(Changes, TombstonesFromTheAccountReplaceOursAndNewOnesTellTheServers)
{
    const ApiKey a = add("sk-a", openAI);
    library->remove(a);
    serverCalls = 0;
    reports.clear();
    const auto ours = library->removed();

    library->applySyncedRemovals(ours);
    EXPECT_EQ(serverCalls, 0);

    auto theirs = ours;
    theirs.insert(QStringLiteral("sha256:other"), ApiKeyRemoval{groq, Date::fromReference(9)});
    library->applySyncedRemovals(theirs);
    EXPECT_EQ(library->removed(), theirs);
    EXPECT_EQ(serverCalls, 1);

    // Fewer tombstones: replaced, but nothing new for the servers.
    library->applySyncedRemovals({});
    EXPECT_TRUE(library->removed().isEmpty());
    EXPECT_EQ(serverCalls, 1);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(fresh()->removed().isEmpty());
}

TEST_F(Changes, KnownDefaultsDropFingerprintsOfNoKeyHere)
{
    const ApiKey a = add("sk-a", openAI);
    const QMap<QString, QString> account{{openAI, a.fingerprint}, {groq, QStringLiteral("sha256:elsewhere")}};
    EXPECT_EQ(library->knownDefaults(account), (QMap<QString, QString>{{openAI, a.fingerprint}}));
}

} // namespace
