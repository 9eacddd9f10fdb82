// The key sheets that reach servers or the owner: renaming a key on the servers that list it,
// putting a key on servers and taking it off (with the lock-out refusal and the deletion after the
// last removal), and exporting its private half. Servers are stood in for by a table of
// authorized keys per server that records its lines in the key library as the real operations do.

#include "KeyLibraryFixture.h"

#include "core/Errors.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/KeyLockout.h"
#include "account/SyncService.h"
#include "servers/ServerStore.h"
#include "servers/access/ServerPasswords.h"
#include "servers/screens/keys/AccessGrid.h"
#include "servers/screens/keys/ExportKeyForm.h"
#include "servers/screens/keys/KeyBanners.h"
#include "servers/screens/keys/KeyDetail.h"
#include "servers/screens/keys/KeyCopyForm.h"
#include "servers/screens/keys/KeyServersForm.h"
#include "servers/screens/keys/RenameKeyForm.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <map>

namespace {
using Outcome = KeyServersForm::Outcome;

// Saved servers and what their authorized keys hold, by fingerprint.
class FakeServers {
public:
    // Not owned. recordFile uses it without a check, so it must point at a live library before an
    // operation runs; KeySheetsTest::SetUp sets it.
    SshKeyLibrary *library = nullptr;
    // Indexing with a server that has no entry yet makes an empty one, so a server with nothing
    // installed needs no setup here.
    std::map<QUuid, QStringList> lines; // each server's lines
    QSet<QUuid> failing;                // servers whose operations fail
    QSet<QUuid> guarded;                // servers that refuse a removal without force
    QList<QUuid> calls;                 // servers reached, in order
    // At 0 an operation never suspends, so it is finished by the time the form's call returns and
    // a test can check results on the next line. Above 0 it waits until the test advances the
    // clock and drains the events.
    double delay = 0;                   // seconds each operation takes on the clock

    // The callbacks keep a pointer to this object, so it must outlive every form or grid given
    // them. confirmOwner is left unset; the export tests build their own actions for that.
    KeyActions actions()
    {
        KeyActions a;
        a.addKey = [this](QUuid server, QString line) { return add(server, std::move(line)); };
        a.removeKey = [this](QUuid server, QString line, bool force) { return remove(server, std::move(line), force); };
        return a;
    }

private:
    // Lines are compared by the fingerprint of their key, not by text, so a line whose comment was
    // changed by a rename still counts as the same key. A line that does not parse gives an empty
    // string.
    static QString fingerprintOf(const QString &line) { return sshKeyFingerprint(line).value_or(QString()); }
    // Reports the server's whole list after a change, not just the line that changed. That is how
    // a removal reaches the library: the key is no longer among the fingerprints, so the library
    // stops listing it on that server.
    void recordFile(const QUuid &server)
    {
        QStringList fingerprints;
        for (const auto &l : lines[server])
            fingerprints << fingerprintOf(l);
        library->noteKeyLogin(server, QStringLiteral("root"), fingerprints);
    }
    // The parameters are taken by value because the coroutine may suspend in the sleep, after the
    // caller's own variables are gone.
    QCoro::Task<AuthorizedKeyChange> add(QUuid server, QString line)
    {
        // Noted before the failure check, so a server that fails still counts as reached.
        calls << server;
        if (delay > 0)
            co_await sleep(seconds(delay));
        // Thrown before the lines or the library are touched: a failed server keeps its old line
        // and its old record.
        if (failing.contains(server))
            throw UserError(QStringLiteral("The server closed the connection."));
        QStringList &file = lines[server];
        // At most one line per key is kept: a match is overwritten in place and only a new
        // fingerprint is appended.
        const auto same = std::find_if(file.begin(), file.end(),
                                       [&](const QString &l) { return fingerprintOf(l) == fingerprintOf(line); });
        AuthorizedKeyChange change;
        if (same == file.end()) {
            file << line;
            change.status = QStringLiteral("added");
        } else {
            // The texts must be compared before the line is overwritten. The same key and comment
            // gives "already_present"; the same key under a new comment, as after a rename from
            // "Laptop" to "Work laptop", gives "replaced".
            change.status = *same == line ? QStringLiteral("already_present") : QStringLiteral("replaced");
            *same = line;
        }
        recordFile(server);
        co_return change;
    }
    QCoro::Task<AuthorizedKeyChange> remove(QUuid server, QString line, bool force)
    {
        calls << server;
        if (delay > 0)
            co_await sleep(seconds(delay));
        // Checked ahead of the lock-out, so a server that is both failing and guarded fails even
        // when the removal is forced.
        if (failing.contains(server))
            throw UserError(QStringLiteral("The server closed the connection."));
        // The refusal comes before any line is taken out, so the key is still on the server and in
        // the library's record, and a second call with force can finish the job.
        if (guarded.contains(server) && !force)
            throw KeyLockout(KeyLockout::Reason::loginKey, QStringLiteral("This is the key this session logged in with."));
        // Takes out each line of the key whatever its comment. If none matches, the call still
        // succeeds and reports "removed".
        lines[server].removeIf([&](const QString &l) { return fingerprintOf(l) == fingerprintOf(line); });
        recordFile(server);
        co_return AuthorizedKeyChange{QStringLiteral("removed"), {}, {}};
    }
};

QStringList rowNames(const QVariantList &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.toMap().value("name").toString();
    return out;
}

// The first row of that name. With no such row the map is empty, and looking a value up in it
// gives an invalid QVariant, not a crash.
QVariantMap rowNamed(const QVariantList &rows, const QString &name)
{
    for (const auto &row : rows)
        if (row.toMap().value("name").toString() == name)
            return row.toMap();
    return {};
}
} // namespace

// Shared setup for the sheet tests: a key library, a store of saved servers and the fake servers
// behind them, tied together by server id. Forms take pointers to the first two, so a test keeps
// its forms shorter-lived than the fixture or destroys them itself.
class KeySheetsTest : public KeyLibraryTest {
protected:
    void SetUp() override
    {
        KeyLibraryTest::SetUp();
        library = open();
        // A plain pointer to the library opened just above. A test that puts another library in
        // its place must set this again before it runs one of the fake's operations.
        servers.library = library.get();
    }
    // A key with a real public line, its private half here.
    ManagedKey realKey(const QString &name)
    {
        // A generated key is needed because the fake servers tell lines apart by fingerprint,
        // which an invented line would not have. Each call makes a new key, so two keys in one
        // test do not match each other.
        const SshKey made = generateSshKey(QStringLiteral("ed25519"), name);
        return library->importKey(made.privateOpenssh, QString(), name);
    }
    // Returns a copy of what went into the store. Changing that copy later has no effect on the
    // store until store.update is called with it. No check is recorded, so the library knows
    // nothing about the server yet.
    Server saved(const QString &name)
    {
        Server s;
        s.id = QUuid::createUuid();
        s.name = name;
        s.host = name.toLower() + QStringLiteral(".example");
        s.user = QStringLiteral("root");
        s.port = 22;
        store.add(s);
        return s;
    }
    // `key` is on `server` as of its last check.
    void install(const Server &server, const ManagedKey &key)
    {
        // The line and the library's record are set together. With the line alone the key would be
        // on the server but unlisted, a state the install test sets up on purpose.
        servers.lines[server.id] << key.publicLine;
        // Records this key alone as the server's list, so the helper suits servers that hold a
        // single key.
        library->noteKeyLogin(server.id, QStringLiteral("root"), {key.fingerprint});
    }

    std::unique_ptr<SshKeyLibrary> library;
    ServerStore store{dir.filePath(QStringLiteral("servers.json"))};
    FakeServers servers;
};

TEST_F(KeySheetsTest, RenameRewritesTheLineOnEachListingServerAndKeepsGoingPastAFailure)
{
    const ManagedKey key = realKey(QStringLiteral("Laptop"));
    const Server alpha = saved(QStringLiteral("Alpha"));
    const Server beta = saved(QStringLiteral("Beta"));
    saved(QStringLiteral("Gamma")); // does not list the key
    install(alpha, key);
    install(beta, key);
    // One server fails and the other works, so the new line on Beta shows that the failure on
    // Alpha did not stop the run.
    servers.failing = {alpha.id};

    RenameKeyForm form(library.get(), &store, servers.actions(), key);
    EXPECT_TRUE(form.hasServers());
    EXPECT_TRUE(form.footer().contains("on 2 servers,"));
    QSignalSpy finished(&form, &RenameKeyForm::finished);
    // The line break has to become a space: authorized_keys holds one key per line, so a raw break
    // in the comment would cut the entry in two.
    form.setName(QStringLiteral("Work\nlaptop"));
    form.rename();

    EXPECT_EQ(library->key(key.fingerprint)->name, "Work laptop") << "the rename here stands";
    EXPECT_EQ(form.problems(), QStringList{"Alpha: The server closed the connection."});
    // The expected line is read from the library again, since `key` is a copy from before the
    // rename and still has the old comment. A list of one also shows that the line was replaced,
    // not added beside the old one.
    EXPECT_EQ(servers.lines[beta.id], QStringList{library->key(key.fingerprint)->publicLine})
        << "the one line of the key carries the new comment";
    EXPECT_FALSE(form.working());
    EXPECT_EQ(finished.size(), 0) << "a failure keeps the sheet open";

    // Again: the old lines go before the new run; with the server back, the sheet closes.
    servers.failing.clear();
    // Emptied so that the count below covers the second run alone.
    servers.calls.clear();
    form.setName(QStringLiteral("Work laptop 2"));
    form.rename();
    EXPECT_EQ(form.problems(), QStringList());
    // Beta is reached again although its first update worked, because the name has changed once
    // more.
    EXPECT_EQ(servers.calls.size(), 2);
    // Alpha still had the line from before the first rename; the second run takes it straight to
    // the newest name.
    EXPECT_TRUE(servers.lines[alpha.id].first().endsWith(" Work laptop 2"));
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(KeySheetsTest, RenameWithoutServersOrWithTheToggleOffTouchesNoServer)
{
    const ManagedKey lonely = realKey(QStringLiteral("Lonely"));
    RenameKeyForm alone(library.get(), &store, servers.actions(), lonely);
    EXPECT_FALSE(alone.hasServers());
    EXPECT_EQ(alone.footer(), "");
    QSignalSpy aloneDone(&alone, &RenameKeyForm::finished);
    alone.setName(QStringLiteral("Solo"));
    alone.rename();
    // With no server to reach, the sheet finishes inside rename() itself, with no event processing
    // in between.
    EXPECT_EQ(aloneDone.size(), 1);

    const ManagedKey key = realKey(QStringLiteral("Listed"));
    install(saved(QStringLiteral("Alpha")), key);
    RenameKeyForm off(library.get(), &store, servers.actions(), key);
    off.setUpdateServers(false);
    EXPECT_TRUE(off.footer().contains("on 1 server,")) << "the footer does not follow the toggle";
    QSignalSpy offDone(&off, &RenameKeyForm::finished);
    off.setName(QStringLiteral("Renamed"));
    off.rename();
    EXPECT_EQ(offDone.size(), 1);
    // Covers both forms: neither the key without servers nor the one with the toggle off reached a
    // server.
    EXPECT_TRUE(servers.calls.isEmpty());
    EXPECT_EQ(library->key(key.fingerprint)->name, "Renamed");
}

TEST_F(KeySheetsTest, InstallListsTheServersWithoutTheKeyByNameAndReportsEach)
{
    const ManagedKey key = realKey(QStringLiteral("Deploy"));
    const Server web10 = saved(QStringLiteral("web10"));
    const Server web9 = saved(QStringLiteral("web9"));
    const Server db = saved(QStringLiteral("DB"));
    const Server has = saved(QStringLiteral("Has it"));
    install(has, key);
    servers.lines[web9.id] << key.publicLine; // in the file, but not yet checked

    KeyServersForm form(library.get(), &store, servers.actions(), key, KeyServersForm::Mode::install);
    // As plain text "web10" would sort before "web9", since '1' comes before '9'. "Has it" is left
    // out because the library lists the key there.
    EXPECT_EQ(rowNames(form.rows()), (QStringList{"DB", "web9", "web10"})) << "numbers inside names by value";
    EXPECT_TRUE(form.chosen().isEmpty()) << "installing ticks nothing";
    EXPECT_FALSE(form.canRun());
    EXPECT_EQ(form.cancelTitle(), "Cancel");

    form.setChosen(uuidText(web9.id), true);
    form.setChosen(uuidText(web10.id), true);
    servers.failing = {web10.id};
    form.run();
    // The fake finds the identical line on web9 and answers "already_present", which the form
    // words as "Already there". The same call records the server's list, so the library now knows
    // about the key.
    EXPECT_EQ(form.results().value(web9.id), (Outcome{Outcome::Kind::done, "Already there"}));
    EXPECT_EQ(form.results().value(web10.id).kind, Outcome::Kind::failed);
    EXPECT_TRUE(form.results().value(web10.id).text.contains("The server closed the connection."));
    EXPECT_EQ(rowNames(form.rows()), (QStringList{"DB", "web10"})) << "a server that now lists the key leaves";
    EXPECT_TRUE(form.chosen().isEmpty()) << "a second run needs new ticks";
    EXPECT_EQ(form.cancelTitle(), "Done");

    // Installing on every candidate: the handled servers stay listed with their outcomes.
    servers.failing.clear();
    form.setChosen(uuidText(db.id), true);
    form.setChosen(uuidText(web10.id), true);
    form.run();
    // With no candidate left the rows are the servers that have an outcome, in the order they were
    // saved. web9 keeps its outcome from the first run, and "Has it" stays out because this form
    // never handled it.
    EXPECT_EQ(rowNames(form.rows()), (QStringList{"web10", "web9", "DB"})) << "the store's order once none is left";
    EXPECT_EQ(rowNamed(form.rows(), "DB").value("text"), "Installed");
    EXPECT_EQ(form.emptyText(), "");

    // A new form has no outcomes to show, so the same state of the servers now gives an empty list
    // with its explanation.
    KeyServersForm everywhere(library.get(), &store, servers.actions(), key, KeyServersForm::Mode::install);
    EXPECT_TRUE(everywhere.rows().isEmpty());
    EXPECT_EQ(everywhere.emptyText(), "Every server already has it.");
}

TEST_F(KeySheetsTest, RemoveTicksEveryListingServerAndOffersRemoveAnywayOnALockout)
{
    const ManagedKey key = realKey(QStringLiteral("Deploy"));
    const Server alpha = saved(QStringLiteral("Alpha"));
    const Server beta = saved(QStringLiteral("Beta"));
    const Server gone = saved(QStringLiteral("Gone"));
    saved(QStringLiteral("Bare"));
    install(alpha, key);
    install(beta, key);
    install(gone, key);
    // Beta refuses an unforced removal for the whole test; it is the force flag of removeAnyway
    // that gets past this, not a change here.
    servers.guarded = {beta.id};

    KeyServersForm form(library.get(), &store, servers.actions(), key, KeyServersForm::Mode::remove);
    EXPECT_EQ(rowNames(form.rows()), (QStringList{"Alpha", "Beta", "Gone"}));
    EXPECT_EQ(form.chosen().size(), 3) << "removing starts with every listing server ticked";
    // The ticks were set when the form was built, so the form still has this id as chosen when it
    // runs and has to notice that the server is no longer saved.
    store.remove(gone.id); // deleted while ticked: skipped without an outcome
    form.run();
    EXPECT_EQ(form.results().value(alpha.id), (Outcome{Outcome::Kind::done, "Removed"}));
    EXPECT_EQ(form.results().value(beta.id), (Outcome{Outcome::Kind::lockout, "This is the key this session logged in with."}));
    EXPECT_FALSE(form.results().contains(gone.id));
    EXPECT_FALSE(servers.calls.contains(gone.id));
    EXPECT_EQ(rowNamed(form.rows(), "Beta").value("outcome"), "lockout");

    form.removeAnyway(uuidText(beta.id));
    EXPECT_EQ(form.results().value(beta.id), (Outcome{Outcome::Kind::done, "Removed"}));
    EXPECT_TRUE(servers.lines[beta.id].isEmpty());
    EXPECT_TRUE(library->key(key.fingerprint)) << "without deleteAfter the key stays";

    const ManagedKey nowhere = realKey(QStringLiteral("Nowhere"));
    KeyServersForm none(library.get(), &store, servers.actions(), nowhere, KeyServersForm::Mode::remove);
    EXPECT_EQ(none.emptyText(), "No server has it.");
}

TEST_F(KeySheetsTest, RemoveThenDeleteDeletesOnlyOnceNoServerListsTheKeyEvenAfterTheSheetClosed)
{
    const ManagedKey key = realKey(QStringLiteral("Old"));
    const Server alpha = saved(QStringLiteral("Alpha"));
    const Server beta = saved(QStringLiteral("Beta"));
    install(alpha, key);
    install(beta, key);
    servers.guarded = {beta.id};
    int deleted = 0;

    // The last two arguments ask for the key's deletion once it is off its servers, and give the
    // callback to run after that.
    auto form = std::make_unique<KeyServersForm>(library.get(), &store, servers.actions(), key, KeyServersForm::Mode::remove,
                                                 true, [&] { ++deleted; });
    QSignalSpy finished(form.get(), &KeyServersForm::finished);
    form->run();
    // Alpha's line is gone but Beta refused, so one server still lists the key and the condition
    // for deleting is not met.
    EXPECT_EQ(deleted, 0) << "a refused removal leaves the key";
    EXPECT_TRUE(library->key(key.fingerprint));
    EXPECT_EQ(finished.size(), 0);

    // "Remove Anyway" takes the last listing away: the key goes, once, and the sheet closes, even
    // though the sheet was closed while the removal ran.
    servers.delay = 1;
    form->removeAnyway(uuidText(beta.id));
    EXPECT_EQ(finished.size(), 0);
    // Destroys the form while its removal is suspended. What is left of the task may not touch the
    // form, yet it still has to take the line off, delete the key and run the callback.
    form.reset();
    // Advancing the clock ends the fake's one-second sleep, and draining the events then runs the
    // rest of the removal. Both steps are needed before the checks.
    clock.clock.advanceSeconds(1);
    testing_support::drainEvents();
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(library->key(key.fingerprint));
    EXPECT_TRUE(servers.lines[beta.id].isEmpty());
}

TEST_F(KeySheetsTest, ExportAsksTheOwnerThenWritesAFileSshOpensWithThePassphrase)
{
    const ManagedKey key = realKey(QStringLiteral("Work key"));
    int asked = 0;
    bool confirms = false;
    KeyActions actions;
    // The lambda captures by reference, so a later change of `confirms` alters the answer without
    // building the form again.
    actions.confirmOwner = [&](QString reason) -> QCoro::Task<bool> {
        ++asked;
        EXPECT_EQ(reason, "Export the private key Work key");
        co_return confirms;
    };
    ExportKeyForm form(key, actions);
    form.unlock();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form.unlocked());
    EXPECT_EQ(form.problem(), "Export needs your login password.");
    EXPECT_FALSE(form.canExport());
    confirms = true;
    form.unlock(); // "Continue…"
    EXPECT_TRUE(form.unlocked());
    // A successful unlock also clears the message left by the refused one.
    EXPECT_EQ(form.problem(), "");

    // Export is allowed with matching passphrases or none at all.
    const QString mismatch = "The two passphrases don't match.";
    struct Case {
        QString passphrase, again;
        bool without, can;
        bool mismatchShown;
    };
    // The mismatch shows once the second field has text that differs from the first: "pw" with an
    // empty repeat is merely unfinished, while "pw" with "px" is an error. With "without
    // passphrase" set, both fields are ignored, so even "pw" with "px" can be exported.
    for (const Case &c :
         {Case{"", "", false, false, false}, Case{"pw", "", false, false, false}, Case{"", "pw", false, false, true},
          Case{"pw", "px", false, false, true}, Case{"pw", "pw", false, true, false}, Case{"", "", true, true, false},
          Case{"pw", "px", true, true, false}}) {
        form.setPassphrase(c.passphrase);
        form.setAgain(c.again);
        form.setWithoutPassphrase(c.without);
        EXPECT_EQ(form.canExport(), c.can) << c.passphrase.toStdString() << "/" << c.again.toStdString() << c.without;
        EXPECT_EQ(form.passphraseFooter() == mismatch, c.mismatchShown)
            << c.passphrase.toStdString() << "/" << c.again.toStdString();
    }

    // The last case left the form exporting without a passphrase, so this must be turned off again
    // or the file would come out unencrypted.
    form.setWithoutPassphrase(false);
    form.setPassphrase("correct horse");
    form.setAgain("correct horse");
    form.exportKey();
    ASSERT_TRUE(form.ready()) << form.problem().toStdString();
    // Both passphrase fields are emptied once the file is made, so the form does not hold on to
    // them while it waits for a place to save.
    EXPECT_EQ(form.passphrase(), "");
    EXPECT_EQ(form.again(), "");
    EXPECT_EQ(form.suggestedName(), "id_work_key");
    EXPECT_TRUE(form.readyFooter().startsWith("Encrypted with your passphrase. "));
    EXPECT_THROW(importSshKey(form.fileText(), std::nullopt), std::exception) << "the file needs its passphrase";
    EXPECT_EQ(importSshKey(form.fileText(), QStringLiteral("correct horse")).fingerprint, key.fingerprint);

    const QString path = dir.filePath(QStringLiteral("id_work_key"));
    ASSERT_TRUE(form.save(QUrl::fromLocalFile(path).toString()));
    // Qt may report the current user's rights as well as the owner's, so those bits are masked off
    // first. What is left must be read and write for the owner alone; a single group or other bit
    // fails the check.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), form.fileText());

    // A save that fails says so, and the file can be saved again.
    EXPECT_FALSE(form.save(dir.filePath(QStringLiteral("missing/folder/id_work_key"))));
    EXPECT_EQ(form.problem(), "Couldn't save the file.");
    // Writes over the file from the first save, and a success clears the earlier message.
    EXPECT_TRUE(form.save(path));
    EXPECT_EQ(form.problem(), "");
}

TEST_F(KeySheetsTest, TheDetailsListTheServersWithNumbersInTheirNamesByValue)
{
    const ManagedKey key = realKey(QStringLiteral("Deploy"));
    // Saved in the opposite order to the one expected, so neither the store's order nor plain text
    // sorting would pass.
    install(saved(QStringLiteral("web10")), key);
    install(saved(QStringLiteral("web9")), key);
    KeyDetail detail(library.get(), nullptr, &store, key.fingerprint, QStringLiteral("This computer"));
    QStringList shown;
    for (const auto &server : detail.servers())
        shown << server.toMap().value("name").toString();
    EXPECT_EQ(shown, (QStringList{"web9", "web10"}));
}

TEST_F(KeySheetsTest, ExportWithoutPassphraseAndOfAKeyNoLongerHeld)
{
    const ManagedKey key = realKey(QStringLiteral("Dev-Box 2"));
    KeyActions actions;
    actions.confirmOwner = [](QString) -> QCoro::Task<bool> { co_return true; };

    ExportKeyForm plain(key, actions);
    plain.unlock();
    plain.setWithoutPassphrase(true);
    plain.exportKey();
    ASSERT_TRUE(plain.ready());
    // The name is put in lower case, and the hyphen and the space both become underscores:
    // "Dev-Box 2" gives "dev_box_2" after the "id_" prefix.
    EXPECT_EQ(plain.suggestedName(), "id_dev_box_2");
    EXPECT_TRUE(plain.readyFooter().startsWith("Not encrypted: keep the file somewhere safe. "));
    EXPECT_EQ(importSshKey(plain.fileText(), std::nullopt).fingerprint, key.fingerprint);

    ExportKeyForm gone(key, actions);
    gone.unlock();
    gone.setWithoutPassphrase(true);
    // Removed after the unlock on purpose: the form has its own copy of the record, but the
    // private half is looked up when exporting, so its absence shows up there.
    library->remove(key);
    gone.exportKey();
    EXPECT_FALSE(gone.ready());
    EXPECT_EQ(gone.problem(), "This device doesn't have the private key.");
}

TEST_F(KeySheetsTest, TheGridShowsEachServersLastCheckAndChangesACellAfterAsking)
{
    // The default locale belongs to the whole process. The texts compared below are English, and
    // the test ends by setting the C locale.
    QLocale::setDefault(QLocale(QLocale::English));
    const ManagedKey deploy = realKey(QStringLiteral("Deploy"));
    const ManagedKey backup = realKey(QStringLiteral("backup"));
    Server server10 = saved(QStringLiteral("Server 10"));
    const Server server2 = saved(QStringLiteral("Server 2"));
    server10.user = QStringLiteral("admin");
    server10.system = ServerSystem{};
    server10.system->kind = QStringLiteral("windows");
    // The user and system were changed on the local copy, so the store has to be given the record
    // again before the grid is built.
    store.update(server10);
    install(server10, deploy);
    // The install above recorded a check at the old time; 7200 seconds later it reads as two hours
    // old.
    clock.clock.advanceSeconds(7200);

    AccessGrid grid(library.get(), nullptr, &store, servers.actions());
    const QVariantList rows = grid.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("name"), "Server 2") << "numbers inside names by value";
    EXPECT_EQ(rows[0].toMap().value("checkText"), "Not checked yet");
    EXPECT_EQ(rows[1].toMap().value("checkText"), "Checked 2 hours ago");
    // Reads the grid's rows afresh on each call, so it shows the state after each action, unlike
    // `rows`, which is a snapshot. Row 0 is Server 2 and row 1 is Server 10.
    const auto cell = [&](int row, const ManagedKey &key) {
        for (const auto &c : grid.rows()[row].toMap().value("cells").toList())
            if (c.toMap().value("fingerprint") == key.fingerprint)
                return c.toMap();
        return QVariantMap();
    };
    // Two kinds of "not there" are kept apart: Server 2 has no recorded check, so its cells are
    // "unchecked", while Server 10 was checked and did not list backup, so that cell is "absent".
    EXPECT_EQ(cell(0, deploy).value("symbol"), "unchecked");
    EXPECT_EQ(cell(1, deploy).value("symbol"), "installed");
    EXPECT_EQ(cell(1, deploy).value("tooltip"), "Deploy can log in to Server 10. Click to remove it.");
    EXPECT_EQ(cell(1, backup).value("symbol"), "absent");
    EXPECT_EQ(cell(1, backup).value("tooltip"), "Click to install backup on Server 10.");

    // Removing from a Windows server names its files; a refusal asks again, then goes ahead.
    servers.guarded = {server10.id};
    // Asking only sets up the question; no server is reached before confirm().
    grid.ask(uuidText(server10.id), deploy.fingerprint);
    EXPECT_EQ(grid.askTitle(), "Remove Deploy from Server 10?");
    EXPECT_TRUE(grid.askMessage().startsWith("Its line comes out of %USERPROFILE%\\.ssh\\authorized_keys"));
    EXPECT_TRUE(grid.askMessage().endsWith(" on Server 10. Vantle keeps a backup."));
    EXPECT_TRUE(grid.askRemoves());
    grid.confirm();
    EXPECT_FALSE(grid.asking());
    EXPECT_TRUE(grid.lockedOut());
    EXPECT_EQ(grid.lockoutMessage(), "This is the key this session logged in with.");
    EXPECT_EQ(cell(1, deploy).value("symbol"), "installed") << "the refusal changed nothing";
    grid.removeAnyway();
    EXPECT_FALSE(grid.lockedOut());
    EXPECT_EQ(cell(1, deploy).value("symbol"), "absent");

    // An install under way shows progress in its cell only; a failure names the server below.
    servers.delay = 1;
    servers.failing = {server2.id};
    grid.ask(uuidText(server2.id), backup.fingerprint);
    EXPECT_EQ(grid.askTitle(), "Install backup on Server 2?");
    // Server 2 has no known system, so the message has to name the places for both kinds of
    // server. For Server 10, known to be Windows, it starts with the Windows path.
    EXPECT_EQ(grid.askMessage(),
              "Its line goes into root's ~/.ssh/authorized_keys (on Windows, "
              "%USERPROFILE%\\.ssh\\authorized_keys, or for an administrator account "
              "C:\\ProgramData\\ssh\\administrators_authorized_keys (readable only by Administrators "
              "and SYSTEM: set with icacls)) on Server 2. Vantle keeps a backup.");
    grid.confirm();
    // The operation is now waiting in its one-second sleep, which is what makes the progress state
    // visible. The other cell of the same row must stay idle.
    EXPECT_TRUE(cell(0, backup).value("working").toBool());
    EXPECT_FALSE(cell(0, deploy).value("working").toBool());
    clock.clock.advanceSeconds(1);
    testing_support::drainEvents();
    EXPECT_FALSE(cell(0, backup).value("working").toBool());
    EXPECT_EQ(grid.problem(), "Server 2: The server closed the connection.");

    // The next change clears it.
    servers.failing.clear();
    grid.ask(uuidText(server2.id), backup.fingerprint);
    grid.confirm();
    // Checked while the new install is still waiting, since the delay is still one second: the old
    // message goes when the change starts, not when it succeeds.
    EXPECT_EQ(grid.problem(), "");
    clock.clock.advanceSeconds(1);
    testing_support::drainEvents();
    EXPECT_EQ(cell(0, backup).value("symbol"), "installed");
    QLocale::setDefault(QLocale::c());
}

namespace {
// Account sync as the copy sheet sees it: requests filed, look-ups answered from a script, on the
// manual clock.
struct FakeCopyAccount {
    bool signedIn = true;
    // When false, requestKey throws TaskCancelled, which is how a declined confirmation reaches
    // the form.
    bool ownerAgrees = true;
    int requests = 0;
    int syncs = 0;
    QList<double> lookups; // seconds since the test began, per look-up
    QStringList cancelled;
    // Not used up by a look-up: it is returned each time until the test changes it. The same holds
    // for `failure`, which wins when both are set.
    std::optional<QString> answer;  // the text the next look-up returns
    std::optional<QString> failure; // thrown by the next look-up
    // Must be set before the first look-up, as the times in `lookups` are counted from it.
    Date began;

    KeyCopyAccount account()
    {
        KeyCopyAccount a;
        a.signedIn = [this] { return signedIn; };
        a.refreshDevicesSeen = [](bool) -> QCoro::Task<void> { co_return; };
        a.requestKey = [this](ManagedKey) -> QCoro::Task<QString> {
            if (!ownerAgrees)
                throw TaskCancelled();
            // The number goes up only when the owner agrees, because the throw comes first. The
            // first filed request is "request-1" and a retry gets "request-2".
            co_return QStringLiteral("request-%1").arg(++requests);
        };
        a.receivedKey = [this](QString, QString) -> QCoro::Task<std::optional<QString>> {
            // The time is noted before the failure is thrown, so a failing look-up is counted too.
            lookups << Clock::current().now().secondsSinceReferenceDate - began.secondsSinceReferenceDate;
            if (failure)
                throw CoreError::failed(*failure);
            co_return answer;
        };
        a.cancelRequest = [this](QString id) -> QCoro::Task<void> {
            cancelled << id;
            co_return;
        };
        a.syncNow = [this]() -> QCoro::Task<void> {
            // Counts the sync and does nothing else; what the next look-up finds is up to
            // `answer`.
            ++syncs;
            co_return;
        };
        return a;
    }
};
} // namespace

class KeyCopyTest : public KeySheetsTest {
protected:
    void SetUp() override
    {
        KeySheetsTest::SetUp();
        fake.began = clock.clock.now();
        made = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("deploy"));
        // The record has only the public side of `made`, with the private half on another device,
        // so the library lists the key without holding it. The fingerprint has to be that of
        // `made`, or the private text used as the answer would belong to a different key.
        wanted.fingerprint = made.fingerprint;
        wanted.name = QStringLiteral("Deploy");
        wanted.publicLine = made.publicLine;
        wanted.algorithm = made.algorithm;
        wanted.kind = ManagedKey::Kind::imported;
        wanted.privateOn = {QStringLiteral("DESK")};
        library->add(wanted);
    }
    // The clock moves first and the events are drained after it, so that the waits which just
    // ended get to run before the test checks anything.
    void advance(double s)
    {
        clock.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
    FakeCopyAccount fake;
    SshKey made;
    ManagedKey wanted;
};

TEST_F(KeyCopyTest, TheAnswerOnTheFirstLookIsImportedAtOnce)
{
    fake.answer = made.privateOpenssh;
    int copied = 0;
    KeyCopyForm form(library.get(), nullptr, fake.account(), wanted, [&] { ++copied; });
    form.start();
    EXPECT_EQ(form.phase(), KeyCopyForm::Phase::done);
    // The first look comes right after the request, with no two-second wait before it.
    EXPECT_EQ(fake.lookups, QList<double>{0});
    EXPECT_EQ(fake.syncs, 0);
    EXPECT_EQ(copied, 1);
    EXPECT_TRUE(library->held().contains(wanted.fingerprint));
    // The name is the record's "Deploy", not the "deploy" in the comment of the imported key.
    EXPECT_EQ(library->key(wanted.fingerprint)->name, "Deploy");
    EXPECT_EQ(form.statusText(), "Deploy is on this computer now.");
}

TEST_F(KeyCopyTest, LooksEveryTwoSecondsWithASyncAfterEverySecondEmptyLookThenExpires)
{
    KeyCopyForm form(library.get(), nullptr, fake.account(), wanted);
    form.start();
    EXPECT_EQ(form.phase(), KeyCopyForm::Phase::waiting);
    EXPECT_EQ(form.statusText(), "Waiting for your other device\u2026") << "no holder seen lately";
    EXPECT_EQ(form.seenText(), "");
    // Three separate steps, so each look runs at its own time: 2, 4 and 6 seconds.
    for (int i = 0; i < 3; ++i)
        advance(2);
    EXPECT_EQ(fake.lookups, (QList<double>{0, 2, 4, 6}));
    // Of the four empty looks, the second (at 2 seconds) and the fourth (at 6 seconds) are each
    // followed by a sync.
    EXPECT_EQ(fake.syncs, 2) << "after the second and the fourth empty look";

    // Takes the total to 606 seconds, past the 10 minutes a request is waited for.
    advance(600);
    EXPECT_EQ(form.phase(), KeyCopyForm::Phase::expired);
    EXPECT_EQ(fake.cancelled, QStringList{"request-1"}) << "the request ends on the account too";
    EXPECT_EQ(form.statusText(), "No device sent it in time.");
    EXPECT_TRUE(form.footer().contains("Vantle open on your other device,"));
    const qsizetype looks = fake.lookups.size();
    advance(10);
    EXPECT_EQ(fake.lookups.size(), looks) << "no look after the end";

    // Try Again files a new request and counts the 10 minutes anew.
    form.tryAgain();
    EXPECT_EQ(form.phase(), KeyCopyForm::Phase::waiting);
    EXPECT_EQ(form.requestID(), "request-2");
    // Set after the retry made its first, empty look, so the key is found on the look two seconds
    // later.
    fake.answer = made.privateOpenssh;
    advance(2);
    EXPECT_EQ(form.phase(), KeyCopyForm::Phase::done);
}

TEST_F(KeyCopyTest, FailuresRefusalsAndCancel)
{
    // The owner does not confirm: the sheet closes without a word.
    fake.ownerAgrees = false;
    auto refused = std::make_unique<KeyCopyForm>(library.get(), nullptr, fake.account(), wanted);
    QSignalSpy closed(refused.get(), &KeyCopyForm::finished);
    refused->start();
    EXPECT_EQ(closed.size(), 1);
    // A declined confirmation is not a failure: the phase stays where it was and the sheet just
    // finishes.
    EXPECT_EQ(refused->phase(), KeyCopyForm::Phase::asking);
    fake.ownerAgrees = true;

    // Signing out while waiting fails the next pass; the account's timeout wording expires.
    KeyCopyForm form(library.get(), nullptr, fake.account(), wanted);
    form.start();
    fake.signedIn = false;
    advance(2);
    EXPECT_EQ(form.phase(), KeyCopyForm::Phase::failed);
    EXPECT_EQ(form.statusText(), "This device isn't signed in to an account.");
    fake.signedIn = true;
    fake.failure = QStringLiteral("No device sent the key in time.");
    form.tryAgain();
    // This failure is recognised by its text and shown as expiry, so the wording here must match
    // what the form looks for. Other texts, like the next one, end in the failed phase.
    EXPECT_EQ(form.phase(), KeyCopyForm::Phase::expired);

    // Another key's text never lands: what the look-up refuses shows as the failure.
    fake.failure = QStringLiteral("The key that came is not the one this device asked for.");
    form.tryAgain();
    EXPECT_EQ(form.phase(), KeyCopyForm::Phase::failed);
    EXPECT_EQ(form.statusText(), "The key that came is not the one this device asked for.");
    EXPECT_FALSE(library->held().contains(wanted.fingerprint));

    // Cancel while waiting ends the request on the account and closes the sheet.
    fake.failure.reset();
    // With neither a failure nor an answer set, the retry stays waiting, which the cancel below
    // needs.
    form.tryAgain();
    QSignalSpy formClosed(&form, &KeyCopyForm::finished);
    // Copied before cancelling, so the check does not depend on what the form keeps afterwards.
    const QString id = *form.requestID();
    form.cancel();
    testing_support::drainEvents();
    EXPECT_TRUE(fake.cancelled.contains(id));
    EXPECT_EQ(formClosed.size(), 1);
    const qsizetype looks = fake.lookups.size();
    // Four seconds is two look intervals, enough for a loop that was still running to show itself.
    advance(4);
    EXPECT_EQ(fake.lookups.size(), looks) << "the copy ended with the sheet";
}

namespace {
// Account sync whose pending requests and devices a test sets; signed out.
class RequestsSync : public SyncService {
public:
    using SyncService::setDevices;
    using SyncService::setKeyRequests;
};
} // namespace

TEST_F(KeySheetsTest, EachRequestHasItsOwnBannerWhileItIsPending)
{
    const ManagedKey deploy = realKey(QStringLiteral("Deploy"));
    RequestsSync sync;
    KeyRequestBanners banners(&sync, library.get());
    EXPECT_TRUE(banners.banners().isEmpty());
    sync.setKeyRequests({{"r1", deploy.fingerprint, "Laptop", "L"},
                         {"r2", deploy.fingerprint, "Phone", "P"},
                         {"r3", "SHA256:unknown", "Tablet", "T"}});
    ASSERT_EQ(banners.banners().size(), 3);
    EXPECT_EQ(banners.banners()[0]->text(), "Laptop asks for your key Deploy");
    // A fingerprint the library does not know has no name to show, so the text falls back to "a
    // key".
    EXPECT_EQ(banners.banners()[2]->text(), "Tablet asks for your key a key");

    // Without an account both buttons say so, and the request stays; each banner keeps its own.
    KeyRequestBanner *phone = banners.banners()[1];
    phone->decline();
    EXPECT_FALSE(phone->working());
    EXPECT_EQ(phone->problem(), "This device isn't signed in to an account.");
    EXPECT_EQ(banners.banners()[0]->problem(), "");
    banners.banners()[2]->send();
    EXPECT_EQ(banners.banners()[2]->problem(), "This device isn't signed in to an account.");

    // A request that goes takes its banner; the others keep theirs, state and all.
    sync.setKeyRequests({{"r2", deploy.fingerprint, "Phone", "P"}});
    ASSERT_EQ(banners.banners().size(), 1);
    EXPECT_EQ(banners.banners()[0], phone);
    EXPECT_EQ(phone->problem(), "This device isn't signed in to an account.");
}

TEST_F(KeySheetsTest, TheNewDeviceKeyBannerListsTheServersThatStillNeedIt)
{
    const Date start = clock.clock.now();
    const auto current = key("mac", ManagedKey::Kind::device, {"MAC"}, start.secondsSinceReferenceDate, true);
    const auto former = key("former", ManagedKey::Kind::device, {}, 0, true);
    const Server server10 = saved(QStringLiteral("Server 10"));
    const Server server2 = saved(QStringLiteral("Server 2"));
    const Server done = saved(QStringLiteral("Has the new key"));
    const QUuid unsaved = QUuid::createUuid();
    // Four listings for the banner to sort out: two saved servers with only the former key, one
    // that has both keys, and one whose id is not in the store.
    library = seed({current, former}, {current.fingerprint},
                   {{server10.id, ServerAccess{Date{}, {{"root", {former.fingerprint}}}}},
                    {server2.id, ServerAccess{Date{}, {{"root", {former.fingerprint}}}}},
                    {done.id, ServerAccess{Date{}, {{"root", {former.fingerprint, current.fingerprint}}}}},
                    {unsaved, ServerAccess{Date{}, {{"root", {former.fingerprint}}}}}});
    // The two device-key fields are added to the stored JSON by hand, and the library is then
    // opened again so that it reads them.
    QJsonObject object = stored();
    object.insert("deviceKeyMadeAt", start.secondsSinceReferenceDate);
    object.insert("formerDeviceKeys", QJsonArray{former.fingerprint});
    writeFile(json::compact(object));
    library = open();

    ServerPasswords passwords(defaults);
    passwords.setEnabled(true);
    passwords.save(QStringLiteral("pw"), QStringLiteral("pw"), server10.id);
    passwords.save(QStringLiteral("pw"), QStringLiteral("pw"), server2.id);
    QSet<QUuid> failing{server10.id};
    QList<QUuid> added;
    NewDeviceKeyBanner banner(
        library.get(), nullptr, &store, &passwords,
        [&](QUuid id) -> QCoro::Task<void> {
            // Noted before the failure, so the order of attempts can be checked even for the
            // server that refuses.
            added << id;
            if (failing.contains(id))
                throw UserError(QStringLiteral("Permission denied."));
            co_return;
        },
        [] { return QStringLiteral("ecdsa-sha2-nistp256 AAAA mac"); });
    ASSERT_TRUE(banner.shown());
    EXPECT_EQ(rowNames(banner.serverRows()), (QStringList{"Server 2", "Server 10"}))
        << "unsaved servers and those with the new key are left out";
    EXPECT_TRUE(rowNamed(banner.serverRows(), "Server 2").value("canAdd").toBool());

    banner.addKey(uuidText(server10.id));
    banner.addKey(uuidText(server2.id));
    // Both servers were tried: the failure on Server 10 did not block the next one, and its
    // message stays on its own row.
    EXPECT_EQ(added, (QList<QUuid>{server10.id, server2.id}));
    EXPECT_EQ(rowNamed(banner.serverRows(), "Server 10").value("problem"), "Permission denied.");
    // Server 2 still has a row after the successful add, because this callback does not record the
    // new key in the library.
    EXPECT_EQ(rowNamed(banner.serverRows(), "Server 2").value("problem"), "");
    EXPECT_FALSE(banner.working());

    // Without a saved password a server offers the key's line to copy instead.
    passwords.forget(server2.id);
    EXPECT_FALSE(rowNamed(banner.serverRows(), "Server 2").value("canAdd").toBool());
    EXPECT_EQ(banner.deviceLine(), "ecdsa-sha2-nistp256 AAAA mac");

    banner.dismiss();
    EXPECT_FALSE(banner.shown());
}
