// Saved server passwords: the stored form, the store's rules for saving, reading, forgetting and
// switching saving off, what it reports for account sync, a vault that cannot be listed at start,
// and showing a password only to a person who proved they own this device.

#include "TestSupport.h"

#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/vault/SecretStore.h"
#include "servers/access/ServerPasswords.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::wait;

// A shelf in memory that counts what it is asked and fails on request.
class CountingShelf : public PasswordShelf {
public:
    // Keyed by the server id as text. Tests also change it directly, which touches no counter and
    // makes no report.
    QHash<QString, QByteArray> items;
    // Each counter goes up before the failure flag is looked at, so failed calls count as well.
    // Three removals that all throw still give removals == 3.
    int reads = 0;
    int stores = 0;
    int removals = 0;
    int listings = 0;
    // One flag for each operation, so a test can break storing and still read back the old record.
    bool failListing = false;
    bool failReads = false;
    bool failStores = false;
    bool failRemovals = false;

    std::optional<QByteArray> read(const QString &id) override
    {
        ++reads;
        if (failReads)
            throw VaultError::unavailable();
        const auto it = items.constFind(id);
        // An absent item is an empty result, not an exception. This lets ServerPasswords tell a
        // missing record from a vault that can't be read.
        return it == items.constEnd() ? std::nullopt : std::optional(*it);
    }
    void store(const QByteArray &data, const QString &id) override
    {
        ++stores;
        if (failStores)
            throw VaultError::failed(QStringLiteral("disk full"));
        items.insert(id, data);
    }
    void remove(const QString &id) override
    {
        ++removals;
        // Throws before the item is taken out, so after a failed removal the record is still on
        // the shelf.
        if (failRemovals)
            throw VaultError::failed(QStringLiteral("no"));
        items.remove(id);
    }
    QStringList serverIDs() override
    {
        ++listings;
        if (failListing)
            throw VaultError::unavailable();
        return items.keys();
    }
};

// Turns a report into one line of text, so that tests can compare whole sequences. A saved change
// also carries the record's JSON, a forgotten one just the id.
QString describe(const PasswordChange &change)
{
    switch (change.kind) {
    case PasswordChange::Kind::saved:
        return QStringLiteral("saved ") + uuidText(change.serverID) + QLatin1Char(' ')
            + QString::fromUtf8(change.password.toJson());
    case PasswordChange::Kind::forgotten:
        return QStringLiteral("forgotten ") + uuidText(change.serverID);
    case PasswordChange::Kind::enabled:
        return change.enabled ? QStringLiteral("enabled true") : QStringLiteral("enabled false");
    }
    // Reached only for a kind outside the three cases; the empty text then matches no expected
    // report.
    return {};
}

class ServerPasswordsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Needs the folder's path, so it must stay declared after `folder`: members are initialized in
    // the order of their declaration.
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // Shared between the test and the stores it opens, so the test can set flags and read counters
    // while a store is using it.
    std::shared_ptr<CountingShelf> shelf = std::make_shared<CountingShelf>();
    QStringList reported;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();

    // Each call makes a new store over the same shelf and settings, like a fresh start of the app.
    // The vault is listed during construction, so records must be put in beforehand, and reports
    // are gathered only from then on.
    std::unique_ptr<ServerPasswords> open()
    {
        auto store = std::make_unique<ServerPasswords>(defaults, shelf);
        store->onChange = [this](const PasswordChange &change) { reported << describe(change); };
        return store;
    }
    // Writes raw bytes past the store, which also allows records that can't be decoded. The id
    // must be in uuidText() form to be matched with its server.
    void put(const QUuid &id, const QByteArray &data) { shelf->items.insert(uuidText(id), data); }
};

TEST(SavedPassword, StoredForm)
{
    struct Case {
        QByteArray data;
        std::optional<SavedPassword> read; // none: the data can't be read
    };
    // Reading fills a missing or empty sudo password from the SSH one, but never the other way
    // round: a sudo-only record keeps an empty SSH password. With both empty there is nothing to
    // use, and decoding fails.
    const Case cases[] = {
        {R"({"ssh":"pw","sudo":"root-pw"})", SavedPassword{"pw", "root-pw"}},
        // One password means the same for both; an empty sudo password too.
        {R"({"ssh":"pw"})", SavedPassword{"pw", "pw"}},
        {R"({"ssh":"pw","sudo":""})", SavedPassword{"pw", "pw"}},
        {R"({"sudo":"root-pw"})", SavedPassword{"", "root-pw"}},
        {R"({"ssh":"","sudo":"root-pw"})", SavedPassword{"", "root-pw"}},
        {R"({"ssh":"","sudo":""})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"ssh":5})", std::nullopt},
        {"not json", std::nullopt},
        {R"(["pw"])", std::nullopt},
    };
    for (const Case &c : cases) {
        if (c.read)
            EXPECT_EQ(SavedPassword::fromJson(c.data), *c.read) << c.data.constData();
        else
            EXPECT_THROW(SavedPassword::fromJson(c.data), DecodeError) << c.data.constData();
    }
    // The table has already checked that this input throws; here the exception is caught by hand
    // to look at its text.
    try {
        SavedPassword::fromJson(R"({"ssh":"","sudo":""})");
    } catch (const DecodeError &error) {
        EXPECT_TRUE(error.detail().contains(QStringLiteral("Neither ssh nor sudo"))) << error.detail().toStdString();
    }
    // "ssh" goes only when it is not empty; "sudo" always.
    EXPECT_EQ(QJsonDocument::fromJson(SavedPassword{"", "root-pw"}.toJson()).object(), (QJsonObject{{"sudo", "root-pw"}}));
    // Parsed before comparing, so neither spacing nor key order matters.
    EXPECT_EQ(QJsonDocument::fromJson(SavedPassword{"pw", ""}.toJson()).object(), (QJsonObject{{"ssh", "pw"}, {"sudo", ""}}));
    // A round trip needn't give back the same value: the empty sudo password is written as it is,
    // but read as "pw".
    EXPECT_EQ(SavedPassword::fromJson(SavedPassword{"pw", ""}.toJson()), (SavedPassword{"pw", "pw"}));
}

TEST(SavedPassword, ProblemsWordedForTheUser)
{
    // The vault's own text is passed on. Only the other two problems advise forgetting and saving
    // again, which is of no use when the keyring itself can't be read.
    EXPECT_EQ(SavedPasswordProblem::unreadable(QStringLiteral("the keyring is locked")).message(),
              QStringLiteral("Vantle couldn't read the saved password on this computer: the keyring is locked"));
    EXPECT_EQ(SavedPasswordProblem::missing().message(),
              QStringLiteral("Vantle couldn't read the saved password on this computer: it's no longer in the keyring. "
                             "Forget it and save it again."));
    EXPECT_EQ(SavedPasswordProblem::unknownForm().message(),
              QStringLiteral("Vantle couldn't read the saved password on this computer: it was saved in a form this version "
                             "can't read. Forget it and save it again."));
}

TEST_F(ServerPasswordsTest, StartsFromTheVaultsListAndTheSetting)
{
    put(a, SavedPassword{"pw", "pw"}.toJson());
    // An id that isn't a UUID is left out of the saved set and doesn't count as a problem.
    shelf->items.insert(QStringLiteral("not-a-server"), "{}");
    defaults.setValue(QStringLiteral("passwords.enabled"), QStringLiteral("no"));
    auto store = open();
    EXPECT_EQ(store->saved(), QSet<QUuid>{a});
    EXPECT_TRUE(store->enabled()) << "a value that is not a flag counts as on";
    EXPECT_FALSE(store->problem());
    // Unlike the text "no", a real false is honoured, here by a store opened after the change.
    defaults.setBool(QStringLiteral("passwords.enabled"), false);
    EXPECT_FALSE(open()->enabled());
}

TEST_F(ServerPasswordsTest, SavingWritesOnlyWhatChanged)
{
    auto store = open();
    store->save(QStringLiteral("pw"), QStringLiteral("pw"), a);
    EXPECT_EQ(store->saved(), QSet<QUuid>{a});
    // The exact text can be expected because QJsonObject writes its keys sorted, "ssh" before
    // "sudo".
    EXPECT_EQ(reported, QStringList{"saved " + uuidText(a) + R"( {"ssh":"pw","sudo":"pw"})"});
    EXPECT_EQ(shelf->stores, 1);

    // The same record again: no write and no report.
    store->save(QStringLiteral("pw"), QStringLiteral("pw"), a);
    EXPECT_EQ(shelf->stores, 1);
    EXPECT_EQ(reported.size(), 1);

    // An empty SSH password is stored without "ssh".
    store->save(QString(), QStringLiteral("root"), a);
    EXPECT_EQ(shelf->items.value(uuidText(a)), QByteArray(R"({"sudo":"root"})"));
    EXPECT_EQ(store->read(a), (SavedPassword{"", "root"}));
    // An empty string and no value mean different things: the first is a record without an SSH
    // password, the second that there is no password to offer.
    EXPECT_EQ(store->sshPassword(a), QString()) << "a sudo-only record gives an empty SSH password";

    // Saving while saving is off does nothing at all.
    store->setEnabled(false);
    // Switching off has itself reported the forgotten record and the new setting. Those are
    // cleared, so any later entry could come only from the save.
    reported.clear();
    const int stores = shelf->stores;
    store->save(QStringLiteral("other"), QStringLiteral("other"), b);
    EXPECT_EQ(shelf->stores, stores);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_FALSE(store->saved().contains(b));
}

TEST_F(ServerPasswordsTest, AnUnreadableRecordIsWrittenOverAndAFailedStoreKeepsTheOldOne)
{
    // Two ways to be unreadable: one isn't JSON at all, the other is valid JSON with no password
    // in it.
    put(a, "not json");
    put(b, R"({"ssh":"","sudo":""})");
    auto store = open();
    for (const QUuid &id : {a, b}) {
        try {
            store->read(id);
            ADD_FAILURE() << "an unknown form was read";
        } catch (const SavedPasswordProblem &problem) {
            EXPECT_EQ(problem.problem(), SavedPasswordProblem::Case::unknownForm);
        }
        // read() throws for such a record, but a login gets no value and can go on without the
        // saved password.
        EXPECT_EQ(store->sshPassword(id), std::nullopt) << "a login goes without it";
        // save() skips a record equal to the old one, so an old one that can't be decoded has to
        // count as different and not stop the save.
        store->save(QStringLiteral("new"), QStringLiteral("new"), id);
        EXPECT_EQ(store->read(id), (SavedPassword{"new", "new"}));
    }
    EXPECT_EQ(reported.size(), 2);

    // A store that fails shows its text, keeps the old record and reports nothing.
    shelf->failStores = true;
    QSignalSpy problems(store.get(), &ServerPasswords::problemChanged);
    // Differs from the stored record, so a write is really attempted; saving "new" again would be
    // skipped and show no problem.
    store->save(QStringLiteral("newer"), QStringLiteral("newer"), a);
    EXPECT_EQ(store->problem(), VaultError::failed(QStringLiteral("disk full")).message());
    EXPECT_EQ(problems.size(), 1);
    EXPECT_EQ(store->read(a), (SavedPassword{"new", "new"}));
    EXPECT_EQ(reported.size(), 2);
    // store() tells of failure by its result, and the id joins the saved set only after the shelf
    // has taken the record.
    EXPECT_FALSE(store->store(SavedPassword{"x", "x"}, c));
    EXPECT_FALSE(store->saved().contains(c));
    // The next store that works clears it.
    shelf->failStores = false;
    EXPECT_TRUE(store->store(SavedPassword{"x", "x"}, c));
    EXPECT_FALSE(store->problem());
    EXPECT_EQ(reported.size(), 2) << "a raw store reports nothing";
}

TEST_F(ServerPasswordsTest, ReadsOfServersWithoutARecordNeverTouchTheVault)
{
    put(a, SavedPassword{"pw", "root"}.toJson());
    auto store = open();
    // Any read that reached the shelf would now throw, and the counter would show it too.
    shelf->failReads = true;
    // The saved set alone answers for an unknown server, so a locked vault doesn't disturb servers
    // that have no record.
    EXPECT_EQ(store->read(b), std::nullopt);
    EXPECT_EQ(store->sshPassword(b), std::nullopt);
    EXPECT_EQ(shelf->reads, 0);

    // For a saved server the vault's failure reaches the caller: worded by read(), as it is by
    // sshPassword().
    try {
        store->read(a);
        ADD_FAILURE() << "a failing vault was read";
    } catch (const SavedPasswordProblem &problem) {
        EXPECT_EQ(problem.problem(), SavedPasswordProblem::Case::unreadable);
        EXPECT_EQ(problem.message(), SavedPasswordProblem::unreadable(VaultError::unavailable().message()).message());
    }
    // Not the same as an unreadable record, which gives a login no value: here the vault itself
    // fails, and the caller is told with the vault's own error.
    EXPECT_THROW(store->sshPassword(a), VaultError);
    shelf->failReads = false;
    EXPECT_EQ(store->sshPassword(a), QStringLiteral("pw"));

    // An item gone from the vault: missing for read(), nothing for a login.
    shelf->items.clear();
    // The items were cleared behind the store's back, so the id is still in its saved set. That
    // mismatch is what read() calls missing; for a server outside the set it returns an empty
    // result.
    try {
        store->read(a);
        ADD_FAILURE() << "a missing item was read";
    } catch (const SavedPasswordProblem &problem) {
        EXPECT_EQ(problem.problem(), SavedPasswordProblem::Case::missing);
    }
    EXPECT_EQ(store->sshPassword(a), std::nullopt);
}

TEST_F(ServerPasswordsTest, TurningSavingOffForgetsEveryRecord)
{
    for (const QUuid &id : {a, b, c})
        put(id, SavedPassword{"pw", "pw"}.toJson());
    auto store = open();
    // Each removal will throw, yet the loop must go on to the next id and still report each server
    // as forgotten.
    shelf->failRemovals = true; // the ids leave the set all the same
    store->setEnabled(false);
    EXPECT_TRUE(store->saved().isEmpty());
    EXPECT_EQ(shelf->removals, 3);
    // Stops the test on any other count, since the range taken next needs at least three entries.
    ASSERT_EQ(reported.size(), 4);
    // Compared as a set because the order in which servers are forgotten isn't fixed. Only the
    // change of the setting has a fixed place, after all three.
    EXPECT_EQ(QSet<QString>(reported.begin(), reported.begin() + 3),
              (QSet<QString>{"forgotten " + uuidText(a), "forgotten " + uuidText(b), "forgotten " + uuidText(c)}));
    EXPECT_EQ(reported.last(), QStringLiteral("enabled false"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("passwords.enabled")), false);

    // Off again: nothing. Back on: nothing comes back.
    store->setEnabled(false);
    EXPECT_EQ(reported.size(), 4);
    store->setEnabled(true);
    EXPECT_EQ(reported.last(), QStringLiteral("enabled true"));
    // The items are still on the shelf, since their removals threw. The set stays empty all the
    // same, so switching on doesn't list the vault again.
    EXPECT_TRUE(store->saved().isEmpty());

    // Forgetting reports; forgetting what is not there does nothing.
    shelf->failRemovals = false;
    store->save(QStringLiteral("pw"), QStringLiteral("pw"), a);
    reported.clear();
    store->forget(a);
    // The first call took the id out of the set, so the second finds nothing to forget and adds no
    // report.
    store->forget(a);
    EXPECT_EQ(reported, QStringList{"forgotten " + uuidText(a)});
}

TEST_F(ServerPasswordsTest, ChangesFromOtherDevicesAreAppliedWithoutReports)
{
    put(a, SavedPassword{"pw", "pw"}.toJson());
    put(b, SavedPassword{"pw", "pw"}.toJson());
    auto store = open();
    // The result says whether a record was written: false for an equal record, true for the new
    // one below, and false again once saving is off.
    EXPECT_FALSE(store->applySynced(SavedPassword{"pw", "pw"}, a)) << "the same record writes nothing";
    EXPECT_TRUE(store->applySynced(SavedPassword{"new", "root"}, c));
    EXPECT_EQ(store->read(c), (SavedPassword{"new", "root"}));
    // Does what setEnabled(false) does to the set and the shelf, but without a report for the
    // records or the setting.
    store->applySyncedEnabled(false);
    EXPECT_TRUE(store->saved().isEmpty());
    EXPECT_TRUE(shelf->items.isEmpty());
    EXPECT_FALSE(store->enabled());
    const int stores = shelf->stores;
    EXPECT_FALSE(store->applySynced(SavedPassword{"x", "x"}, a)) << "saving is off";
    EXPECT_EQ(shelf->stores, stores);
    // Covers the whole test: two refused records, one written and the switch, none of them
    // reported.
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ServerPasswordsTest, AVaultThatCannotBeListedAtStartIsAskedAgain)
{
    put(a, SavedPassword{"pw", "pw"}.toJson());
    // Must be set before open(), which lists the vault during construction.
    shelf->failListing = true;
    auto store = open();
    // The set is empty because the list couldn't be read, not because there is nothing saved. The
    // store keeps the two apart, so a later login can try again.
    EXPECT_TRUE(store->saved().isEmpty());
    EXPECT_EQ(store->problem(), VaultError::unavailable().message()) << "the person is told";

    // Still locked: a login goes without, and the problem stays.
    EXPECT_EQ(store->sshPassword(a), std::nullopt);
    EXPECT_TRUE(store->problem());

    // Unlocked: the next login finds the saved password, and the problem goes.
    shelf->failListing = false;
    // Made after the failed attempts, so the one signal expected belongs to the listing that
    // works.
    QSignalSpy saved(store.get(), &ServerPasswords::savedChanged);
    EXPECT_EQ(store->sshPassword(a), QStringLiteral("pw"));
    EXPECT_EQ(store->saved(), QSet<QUuid>{a});
    EXPECT_FALSE(store->problem());
    EXPECT_EQ(saved.size(), 1);
    // Counted after the good listing. From then on the saved set is trusted, and another login
    // adds reads but no listings.
    const int listings = shelf->listings;
    store->sshPassword(a);
    EXPECT_EQ(shelf->listings, listings) << "a list that was read is not read again";
}

TEST_F(ServerPasswordsTest, RevealingNeedsTheOwner)
{
    put(a, SavedPassword{"pw", "root"}.toJson());
    auto store = open();
    QStringList reasons;
    bool answer = false;
    // A coroutine reaches its captures through the lambda object, so that object must live until
    // the task ends. It is kept in `authenticate` and replaced only after each wait() has
    // returned. `answer` is read when asked, so changing it alters the next reveal.
    store->authenticate = [&](QString reason) -> QCoro::Task<bool> {
        reasons << reason;
        co_return answer;
    };
    // Declined: nothing shown, no error, the vault untouched.
    EXPECT_EQ(wait(store->reveal(a, QStringLiteral("web-1"))), std::nullopt);
    EXPECT_EQ(reasons, QStringList{QStringLiteral("Show the saved password for web-1.")});
    // Shows the order inside reveal(): the question comes first, and the secret isn't fetched
    // until the answer is yes.
    EXPECT_EQ(shelf->reads, 0);

    answer = true;
    EXPECT_EQ(wait(store->reveal(a, QStringLiteral("web-1"))), (SavedPassword{"pw", "root"}));
    try {
        // With the owner's consent given, a server without a record is an error. The empty result
        // is kept for a refusal, so the two can be told apart.
        wait(store->reveal(b, QStringLiteral("db")));
        ADD_FAILURE() << "a server without a record showed one";
    } catch (const SavedPasswordProblem &problem) {
        EXPECT_EQ(problem.problem(), SavedPasswordProblem::Case::missing);
    }

    // Without a way to ask, nothing is shown.
    store->authenticate = nullptr;
    EXPECT_EQ(wait(store->reveal(a, QStringLiteral("web-1"))), std::nullopt);
}

} // namespace
