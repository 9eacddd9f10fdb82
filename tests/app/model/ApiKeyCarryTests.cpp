// Carrying the user's API key moves and removals over to a server's daemon, and handing it the
// keys chosen after a set-up run.

#include "AppModelFixture.h"

#include "agents/ApiKey.h"
#include "core/vault/Vaults.h"
#include "connection/SetupKeyOffer.h"

namespace app_model_test {
namespace {

// A record as the saved index holds it. The fingerprint doubles as the label, and movedFrom is
// absent, not null, unless given.
QJsonObject keyRecord(const QString &fingerprint, const QString &envName, const std::optional<QString> &movedFrom = std::nullopt)
{
    QJsonObject o{{"fingerprint", fingerprint}, {"label", fingerprint}, {"envName", envName}, {"last4", "abcd"}, {"addedAt", 1}};
    if (movedFrom)
        o.insert("movedFrom", *movedFrom);
    return o;
}

QJsonObject held(const QString &name, const QString &fingerprint, bool isDefault)
{
    return {{"name", name}, {"fingerprint", fingerprint}, {"default", isDefault}};
}

class ApiKeyCarryTest : public AppModelTest {
protected:
    // Read afresh for each reply. Sets and deletes don't change it, so their replies list the same
    // keys as before the request.
    QJsonArray daemonKeys;
    bool refuseSets = false;

    // Writes the key index to the in-memory vault. Call it before begin(), which builds the app's
    // key library. Secrets are stored separately, so a listed key may have none.
    void library(const QJsonArray &keys, const QJsonObject &removed = {})
    {
        QJsonObject index{{"keys", keys}, {"defaults", QJsonObject{}}};
        if (!removed.isEmpty())
            index.insert("removed", removed);
        ApiKeyVault::saveIndex(QJsonDocument(index).toJson());
    }
    void begin()
    {
        const auto listing = [this](const QString &) { return text(QJsonObject{{"names", QJsonArray{}}, {"keys", daemonKeys}}); };
        answers.insert(QStringLiteral("credentials.list"), listing);
        answers.insert(QStringLiteral("credentials.delete"), listing);
        answers.insert(QStringLiteral("credentials.set"), [this, listing](const QString &params) -> QString {
            // Throwing fails the request for its caller, yet the call stays in daemon->calls,
            // which is how AFailedSetDeletesNothing sees it.
            if (refuseSets)
                throw CoreError::daemonError(-32602, QStringLiteral("no"));
            return listing(params);
        });
        start();
    }
    // The daemon's key requests in order, without their values.
    QStringList keyRequests() const
    {
        // Each entry is the method, a space and the params as JSON text, so comparisons are exact
        // down to field order. credentials.list calls are left out.
        QStringList out;
        for (const QString &call : daemon->calls)
            if (call.startsWith(QLatin1String("credentials.set")) || call.startsWith(QLatin1String("credentials.delete")))
                out << call;
        return out;
    }
};

TEST_F(ApiKeyCarryTest, AMovedKeyIsPutUnderItsNewNameBeforeItLeavesItsOldOne)
{
    ApiKeyVault::store(QStringLiteral("sk-moved"), QStringLiteral("K"));
    library({keyRecord("K", "NEW_KEY", QStringLiteral("OLD_KEY")), keyRecord("R2", "OTHER_KEY")},
            QJsonObject{{"GONE", QJsonObject{{"envName", "OTHER_KEY"}, {"removedAt", 2}}}});
    daemonKeys = {held("OLD_KEY", "K", true), held("THIRD_KEY", "K", false), held("OTHER_KEY", "GONE", true)};
    begin();
    const Server s = add(QStringLiteral("Box"));
    connected(s);
    ASSERT_TRUE(testing_support::eventually([&] { return keyRequests().size() >= 3; }));
    // NEW_KEY takes default true from the daemon's OLD_KEY entry. GONE is dropped by fingerprint
    // alone, while the delete for K also names OLD_KEY, so no request names its copy under
    // THIRD_KEY. Deleting OLD_KEY before the set would leave the daemon with neither name in
    // between.
    EXPECT_EQ(keyRequests(),
              (QStringList{
                  R"(credentials.set {"default":true,"values":{"NEW_KEY":"sk-moved"}})",
                  R"(credentials.delete {"fingerprints":["GONE"]})",
                  R"(credentials.delete {"fingerprints":["K"],"names":["OLD_KEY"]})",
              }));
}

TEST_F(ApiKeyCarryTest, AFailedSetDeletesNothing)
{
    ApiKeyVault::store(QStringLiteral("sk-moved"), QStringLiteral("K"));
    library({keyRecord("K", "NEW_KEY", QStringLiteral("OLD_KEY"))});
    daemonKeys = {held("OLD_KEY", "K", false)};
    refuseSets = true;
    begin();
    const Server s = add(QStringLiteral("Box"));
    connected(s);
    ASSERT_TRUE(testing_support::eventually([&] { return !keyRequests().isEmpty(); }));
    // The set is recorded before its refusal is necessarily handled; settling gives a delete that
    // wrongly followed it time to show up.
    settle();
    EXPECT_EQ(keyRequests(), QStringList{R"(credentials.set {"default":false,"values":{"NEW_KEY":"sk-moved"}})"});
}

TEST_F(ApiKeyCarryTest, SetUpSendsTheChosenKeysAsDefaultsInOneRequest)
{
    ApiKeyVault::store(QStringLiteral("sk-a"), QStringLiteral("A"));
    // Both keys are listed, but only A has a secret. Neither was moved or removed, so connecting
    // sends no key request of its own and the empty checks below hold.
    library({keyRecord("A", "ANTHROPIC_API_KEY"), keyRecord("B", "OPENAI_API_KEY")});
    begin();
    const Server s = add(QStringLiteral("Box"));
    ServerConnection &c = connected(s);

    // Nothing chosen: no request at all.
    testing_support::wait(c.sendSetupKeys({}, app->keys()));
    EXPECT_TRUE(keyRequests().isEmpty());
    // A key whose secret is gone from this device: nothing is sent.
    EXPECT_THROW(testing_support::wait(c.sendSetupKeys({{"ANTHROPIC_API_KEY", "A"}, {"OPENAI_API_KEY", "B"}}, app->keys())),
                 ApiKeyMissing);
    EXPECT_THROW(testing_support::wait(c.sendSetupKeys({{"ANTHROPIC_API_KEY", "NOT-HERE"}}, app->keys())), ApiKeyMissing);
    // A did have its secret in the first of these calls and still wasn't sent: one missing key
    // stops the whole request.
    EXPECT_TRUE(keyRequests().isEmpty());

    testing_support::wait(c.sendSetupKeys({{"ANTHROPIC_API_KEY", "A"}}, app->keys()));
    EXPECT_EQ(keyRequests(), QStringList{R"(credentials.set {"default":true,"values":{"ANTHROPIC_API_KEY":"sk-a"}})"});

    // The offer after a run.
    const QList<SetupStepResult> done{{"daemon", "done", "Done.", std::nullopt}};
    const QList<SetupStepResult> refused{{"node", "password", "No.", std::nullopt}};
    // With keys saved, the flag and the results decide: an empty result list passes like a done
    // step, while a false flag or a password step holds the offer back.
    EXPECT_TRUE(shouldOfferApiKeys(app->keys(), true, done));
    EXPECT_TRUE(shouldOfferApiKeys(app->keys(), true, {}));
    EXPECT_FALSE(shouldOfferApiKeys(app->keys(), false, done));
    EXPECT_FALSE(shouldOfferApiKeys(app->keys(), true, refused));
    // A new library is made to read the rewritten index; without keys, even the arguments that
    // passed above give no offer.
    library({});
    ApiKeyLibrary empty;
    EXPECT_FALSE(shouldOfferApiKeys(empty, true, done));
}

} // namespace
} // namespace app_model_test
