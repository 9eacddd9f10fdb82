// libFuzzer harness for what vantle-service reads from a client: a request's method, target,
// headers and body through the routes and the account logic, on a fresh SQLite store with one
// account. The first byte's low bit has the harness sign the request as that account's device,
// so the fuzzer reaches the signed routes' bodies too. Every request must get exactly one answer,
// with a status from 200 to 599 and, when it says JSON, a JSON body; never a crash or an escaping
// exception.
//
// Input: a flags byte, then "METHOD TARGET\n", header lines "name: value\n", an empty line, the body.

#include "service/account/AccountService.h"
#include "common/Base64.h"
#include "common/Json.h"
#include "common/Log.h"
#include "service/base/HttpMessage.h"
#include "service/base/Scheduler.h"
#include "service/routes/Router.h"
#include "service/storage/SqliteAccountStore.h"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// Runs timers in the order they were set, ignoring their delays: a long poll's time-out comes at
// once.
class QueueScheduler final : public svc::Scheduler {
public:
    struct QueuedTimer final : svc::Timer {
        void cancel() override { cancelled = true; }
        bool cancelled = false;
    };
    std::shared_ptr<svc::Timer> after(std::chrono::milliseconds, std::function<void()> work) override
    {
        auto timer = std::make_shared<QueuedTimer>();
        m_queue.emplace_back(timer, std::move(work));
        return timer;
    }
    void post(std::function<void()> work) override { after({}, std::move(work)); }
    int64_t nowMillis() const override { return 1'800'000'000'000 + m_turns; }
    void drain()
    {
        // Bounded: a fault that schedules for ever shows as a trap, not a hang.
        for (int turns = 0; !m_queue.empty(); ++turns) {
            if (turns > 10000)
                __builtin_trap();
            auto [timer, work] = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_turns;
            if (!timer->cancelled)
                work();
        }
    }

private:
    std::deque<std::pair<std::shared_ptr<QueuedTimer>, std::function<void()>>> m_queue;
    int64_t m_turns = 0;
};

struct Answers final : svc::Responder {
    void respond(svc::HttpResponse response) override
    {
        ++count;
        last = std::move(response);
    }
    int count = 0;
    svc::HttpResponse last;
};

// The harness's own folder, in memory where the system has one (a fresh database for every input
// costs a few syncs on a disk); removed when the program ends.
const std::string &folder()
{
    static const struct Folder {
        Folder()
        {
            for (std::string pattern : {"/dev/shm/vantle-service-fuzz-XXXXXX", "/tmp/vantle-service-fuzz-XXXXXX"})
                if (const char *made = mkdtemp(pattern.data())) {
                    path = made;
                    return;
                }
        }
        ~Folder()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    } made;
    return made.path;
}

void checkAnswer(const Answers &answers)
{
    if (answers.count != 1 || answers.last.status < 200 || answers.last.status > 599)
        __builtin_trap();
    if (answers.last.contentType == "application/json" && !json::parse(answers.last.body))
        __builtin_trap();
}

svc::HttpRequest parse(const std::string &text)
{
    svc::HttpRequest request;
    request.remote = "127.0.0.1";
    size_t line = text.find('\n');
    const std::string first = text.substr(0, line);
    const size_t space = first.find(' ');
    request.method = first.substr(0, space);
    request.target = space == std::string::npos ? "/" : first.substr(space + 1);
    const size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos)
        request.query = request.target.substr(question + 1);
    size_t at = line == std::string::npos ? text.size() : line + 1;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string header = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (header.empty())
            break;
        const size_t colon = header.find(':');
        std::string name = header.substr(0, colon);
        for (char &c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string value = colon == std::string::npos ? "" : header.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers.emplace_back(std::move(name), std::move(value));
    }
    request.body = text.substr(std::min(at, text.size()));
    return request;
}

// The headers a device of the account signs a request with.
void sign(svc::HttpRequest &request, const std::string &device, int64_t counter, const unsigned char *secret)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(request.body.data()), request.body.size());
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    const std::string text = "vantle-request-v1\n" + request.method + "\n" + request.target + "\n" + device + "\n"
        + std::to_string(counter) + "\n1\n" + hex;
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(text.data()), text.size(), secret);
    request.headers.emplace_back("x-vantle-device", device);
    request.headers.emplace_back("x-vantle-counter", std::to_string(counter));
    request.headers.emplace_back("x-vantle-epoch", "1");
    request.headers.emplace_back("x-vantle-signature",
                                 base64Encode(std::string_view(reinterpret_cast<const char *>(signature), sizeof signature)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        // Only what went wrong; every input makes an account, which the log would tell each time.
        setLogLevel(LogLevel::error);
        return sodium_init() >= 0;
    }();
    static unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    static const bool keyed = [] {
        // A fixed key: the same input does the same on every run.
        unsigned char seed[crypto_sign_SEEDBYTES] = {7};
        return crypto_sign_seed_keypair(publicKey, secretKey, seed) == 0;
    }();
    if (!ready || !keyed || size == 0)
        return 0;

    if (folder().empty())
        __builtin_trap();
    const std::string path = folder() + "/accounts.db";
    for (const char *suffix : {"", "-wal", "-shm"})
        unlink((path + suffix).c_str());
    std::string error;
    auto store = svc::SqliteAccountStore::open(path, &error);
    if (!store)
        __builtin_trap();
    QueueScheduler scheduler;
    svc::AccountOptions options;
    options.secret = std::string(64, 'f');
    svc::AccountService accounts(*store, scheduler, options);
    svc::Router router(accounts, folder());

    // The account whose device the harness signs for.
    json::Value device = json::Value::object();
    device.set("name", "Fuzz");
    device.set("platform", "linux");
    device.set("publicKey", base64Encode(std::string_view(reinterpret_cast<const char *>(publicKey), sizeof publicKey)));
    json::Value account = json::Value::object();
    account.set("email", "fuzz@example.org");
    account.set("salt", base64Encode(std::string(16, 's')));
    account.set("opsLimit", 2);
    account.set("memLimit", 65536);
    account.set("authKey", base64Encode(std::string(32, 'a')));
    account.set("wrappedKey", base64Encode(std::string(72, 'w')));
    account.set("device", std::move(device));
    svc::HttpRequest create;
    create.method = "POST";
    create.target = create.path = "/v1/accounts";
    create.body = json::write(account);
    create.remote = "127.0.0.1";
    auto made = std::make_shared<Answers>();
    router.handle(create, made);
    scheduler.drain();
    checkAnswer(*made);
    const auto answer = json::parse(made->last.body);
    const std::string deviceId = answer ? (*answer)["device"].asString() : std::string();
    if (deviceId.empty())
        __builtin_trap();

    svc::HttpRequest request = parse(std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
    if (data[0] & 1)
        sign(request, deviceId, 1, secretKey);
    // The limit the server would have checked before reading the body.
    if (request.body.size() > router.bodyLimit(request.method, request.path))
        return 0;
    auto answers = std::make_shared<Answers>();
    router.handle(std::move(request), answers);
    scheduler.drain();
    checkAnswer(*answers);
    return 0;
}
