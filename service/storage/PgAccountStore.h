#pragma once

// The account store on PostgreSQL, for operators who run several service instances on one
// database. Each turn's writes are one transaction on a connection leased from the pool; a change
// is announced with NOTIFY in that transaction, so the other instances hear of it once it is
// committed and wake their waiting devices. The schema is brought up to date when it opens.
//
// While it hears the other instances, the store keeps the rows of the devices and accounts its
// turns read (PgKnownRows): a turn whose devices it knows serves them at once, with no read before
// its commit, and the commit (or the first statement that needs the rows as they are) checks that
// none of them changed meanwhile; when one did, the turn fails, its requests are told to try
// again, and the next turn reads them anew.

#include "service/storage/AccountStore.h"
#include "service/storage/PgKnownRows.h"
#include "service/storage/PgPool.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace svc {

class PgListener;
class PgCommitter;

class PgAccountStore final : public AccountStore {
public:
    // Runs the migrations the database lacks; nothing on failure, with the reason in `error`.
    static std::unique_ptr<PgAccountStore> open(PgPool &pool, std::string *error);
    ~PgAccountStore() override;

    // The schema version of the account tables.
    int schemaVersion();

    bool commit() override;
    // The commit runs on a thread of its own, so the loop reads the next requests meanwhile; they
    // then share the next transaction and its one wait for the disk. A few turns may be out at
    // once, each on its own connection: a turn out keeps its rows locked until it commits, and a
    // later turn that numbers an account's changes on from it checks with its own commit that the
    // account's cursor is still the one it built on (another instance may have moved it in between).
    void commitThen(Scheduler &loop, std::function<void(bool kept)> done) override;
    bool mayOverlap(size_t out) const override;
    void announceChange(int64_t account) override;
    void watchChanges(Scheduler &loop, std::function<void(int64_t account)> changed) override;

    std::optional<AccountRecord> accountByEmail(const std::string &email) override;
    std::optional<AccountRecord> account(int64_t id) override;
    int64_t insertAccount(const AccountRecord &account) override;
    void updateAccount(const AccountRecord &account) override;
    void deleteAccount(int64_t id) override;
    std::optional<DeviceRecord> device(const std::string &id) override;
    std::optional<DeviceRecord> deviceForRequest(const std::string &id, std::optional<AccountRecord> *account) override;
    void prefetchDevices(const std::vector<std::string> &ids, const std::vector<std::string> &changing = {}) override;
    // The read runs on a thread of its own, on the turn's connection: the loop reads and answers
    // other requests meanwhile instead of waiting for the database.
    void prefetchDevicesThen(Scheduler &loop, const std::vector<std::string> &ids, const std::vector<std::string> &changing,
                             std::function<void()> done) override;
    std::vector<DeviceRecord> devices(int64_t account) override;
    std::optional<AccountRecord> accountWithDevices(int64_t id, std::vector<DeviceRecord> *devicesOut) override;
    void insertDevice(const DeviceRecord &device) override;
    void updateDevice(const DeviceRecord &device) override;
    void updateDeviceCounter(const DeviceRecord &device) override;
    int64_t putItem(int64_t account, const std::string &kind, const std::string &id,
                    const std::optional<std::string> &body) override;
    std::vector<ItemRecord> itemsSince(int64_t account, int64_t since, size_t limit) override;
    std::optional<ItemRecord> item(int64_t account, const std::string &kind, const std::string &id) override;
    std::optional<OfferRecord> offer(const std::string &id) override;
    void insertOffer(const OfferRecord &offer) override;
    void updateOffer(const OfferRecord &offer) override;
    void deleteOffer(const std::string &id) override;
    void deleteExpiredOffers(int64_t now) override;
    std::optional<KeyRequestRecord> keyRequest(const std::string &id) override;
    std::vector<KeyRequestRecord> keyRequests(int64_t account) override;
    void insertKeyRequest(const KeyRequestRecord &request) override;
    void updateKeyRequest(const KeyRequestRecord &request) override;

private:
    explicit PgAccountStore(PgPool &pool);
    // A statement on the turn's connection; `write` joins or begins the turn's transaction. The
    // turn's kept puts are written first unless `readsPuts` is false (the statement reads no item
    // and no cursor).
    // Only statements that may `overlap` turns out run while some are; before any other the turn
    // settles.
    PgResult run(bool write, const std::string &sql, const std::vector<PgParam> &params = {}, bool readsPuts = true,
                 bool overlap = false);
    // Statements that read no item and may overlap turns out, in one round trip; their results.
    std::vector<PgResult> runTogether(bool write, std::vector<PgStatement> statements);
    // A statement of the turn failed: a transaction open fails with it, a connection outside one
    // goes back. Throws the error the request is answered with.
    [[noreturn]] void statementFailed(const PgError &e);
    // Notes that the turn wrote rows, unless `sql` only locks what it reads.
    void noteWrite(const std::string &sql);
    // Waits for the turns out to commit and locks the accounts this turn numbered on from them,
    // checking their cursors; throws when one of those turns failed or a cursor moved. From then
    // on the turn stands alone: the next one waits for its commit.
    void settle();
    // A turn out came back.
    void finished(uint64_t turn, bool alone, bool kept);
    // An account's cursor as read, or as this turn or a turn out moved it.
    int64_t overlaidCursor(int64_t account, int64_t read) const;
    // The device with the counter the turn noted for it, if any.
    DeviceRecord withCounter(DeviceRecord device) const;
    // An item put the turn keeps until its next statement or its commit.
    struct Put {
        int64_t account = 0;
        std::string kind, id;
        std::optional<std::string> body;
        int64_t seq = 0;
    };
    // A device's counter as a turn moved it.
    struct Counter {
        int64_t counter = 0, window = 0, lastSeen = 0;
    };
    // What a commit tells of the rows it wrote: where its counters' and puts' statements stand
    // among its statements, and the counters and cursors they wrote.
    struct Written {
        size_t countersAt = SIZE_MAX, putsAt = SIZE_MAX;
        std::vector<std::pair<std::string, Counter>> counters;
        std::map<int64_t, int64_t> cursors;
    };
    // The rows' versions as a commit left them.
    struct Versions {
        std::vector<std::pair<std::string, std::string>> devices;
        std::vector<std::pair<int64_t, std::string>> accounts;
    };
    // The statements that end the turn: its puts, counters and change notices, and COMMIT.
    std::vector<PgStatement> commitStatements(const std::vector<Put> &puts, const std::map<int64_t, int64_t> &carried,
                                              Written *written);
    static Versions versionsOf(const std::vector<PgResult> &results, const Written &written);
    // Notes in the known rows what a kept commit wrote.
    void learn(const Written &written, const Versions &versions);
    // The statement that writes a turn's puts and the cursors they moved, giving each moved
    // account's version; it fails when an account in `carried` no longer has the cursor given
    // there, or one in `versions` is no longer at that version.
    static PgStatement putsStatement(const std::vector<Put> &puts, const std::map<int64_t, int64_t> &cursors,
                                     const std::map<int64_t, int64_t> &carried, const std::map<int64_t, std::string> &versions);
    // A failure as the log tells it.
    static std::string failureText(const PgError &e);
    // The statement that writes the puts kept so far (before a statement that might read them).
    PgStatement keptPuts();
    // The statements that read (and lock) a turn's devices, and the accounts its puts will number.
    std::vector<PgStatement> prefetchStatements(const std::vector<std::string> &ids,
                                                const std::vector<std::string> &changing) const;
    // Notes what they read.
    void tookPrefetch(const std::vector<PgResult> &results, bool changing);
    // A read of the turn's devices still out on the reader's thread: every call that uses the
    // turn's connection or what the read gives waits for it first.
    struct Prefetch;
    void awaitPrefetch();
    void endPrefetch(const std::shared_ptr<Prefetch> &prefetch);
    // Forgets what the turn read or kept for itself (its transaction ended).
    void forgetTurn();
    // Serves the turn's devices as known from earlier turns, if all are; their rows are checked
    // when the turn commits or settles.
    bool servedFromKnown(const Scheduler &loop, const std::vector<std::string> &ids, const std::vector<std::string> &changing);
    // BEGIN goes first among `statements` when the turn's transaction is not begun on the server.
    void beginWith(std::vector<PgStatement> &statements);

    PgPool &m_pool;
    PgPool::Lease m_lease;
    bool m_writing = false;
    bool m_failed = false;
    // The turn wrote rows other than its devices' counters: its commit waits for the disk.
    bool m_keepsRows = false;
    std::set<int64_t> m_announced;             // accounts the turn changed
    std::map<std::string, Counter> m_counters; // devices' counters the turn moved, kept with its commit
    // Devices (with their accounts) read and locked for the turn's requests at once.
    std::map<std::string, std::pair<DeviceRecord, AccountRecord>> m_prefetched;
    PgKnownRows m_known;
    // The turn's transaction is open but not begun on the server yet: it served its devices as
    // known, and BEGIN goes with its first statement.
    bool m_needsBegin = false;
    // Devices and accounts the turn served as known, with the versions it built on, until a
    // statement locks them as they are (settle()) or its commit checks them.
    std::map<std::string, std::string> m_knownDevices;
    std::map<int64_t, std::string> m_knownAccounts;
    // Accounts the turn's puts will number from their known cursors, until a put moves one (into
    // m_cursors, checked through m_carried).
    std::map<int64_t, int64_t> m_guessed;
    // Accounts whose rows the turn locked to number their changes, with the last number given.
    std::map<int64_t, int64_t> m_cursors;
    // Accounts whose rows the turn locked ahead for the changes its requests will number, with
    // their cursors, until a put moves one (into m_cursors).
    std::map<int64_t, int64_t> m_locked;
    std::vector<Put> m_puts;
    // Accounts whose changes this turn numbers on from a turn out, with the cursor it left.
    std::map<int64_t, int64_t> m_carried;
    // The turn ran a statement no other turn may overlap.
    bool m_alone = false;

    // Turns out (on the loop): the accounts whose rows they hold locked, with the cursor and the
    // latest turn that moved it; how many are out, and whether one of them stands alone or failed.
    struct Held {
        int64_t cursor = 0;
        uint64_t turn = 0;
    };
    std::map<int64_t, Held> m_held;
    uint64_t m_turns = 0;
    size_t m_out = 0;
    size_t m_aloneOut = 0;
    bool m_outFailed = false;
    const size_t m_mostOut;
    // Commits still running on the committers' threads, and whether one failed, for settle().
    std::mutex m_jobsMutex;
    std::condition_variable m_jobsDone;
    size_t m_jobsOut = 0;
    bool m_jobFailed = false;
    // Tells this instance's own notifications from the others'.
    std::string m_instance;
    std::unique_ptr<PgListener> m_listener;
    std::shared_ptr<Prefetch> m_prefetch;
    std::unique_ptr<PgCommitter> m_reader;
    std::unique_ptr<PgCommitter> m_committer;
};

} // namespace svc
