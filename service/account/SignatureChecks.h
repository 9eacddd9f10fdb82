#pragma once

// Ed25519 checks of signed requests on a few threads of their own, so that the loop spends its
// time on the database and the network. A check here only vouches for the signature with the key
// it was given: the loop still reads the device, compares its key and checks the request's
// counter itself, one request at a time, so no replay gets in.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace svc {

class SignatureChecks {
public:
    // `threads` 0: as many as suit this machine (a core is left to the loop).
    // Which checks go first: a device's wait, sent again at once by every device a put woke, can
    // come by thousands at a time; any other request goes ahead of them, so that such a herd
    // never keeps a person's request waiting.
    enum class Turn { first, afterOthers };
    explicit SignatureChecks(unsigned threads = 0);
    // Checks still queued are dropped; those running finish first.
    ~SignatureChecks();

    // Checks `signature` (Base64) of `text()` by `publicKey` (Base64) on a worker, then calls
    // `done` there with the result. `text` is worked out on the worker too (it hashes the body).
    void check(std::string publicKey, std::function<std::string()> text, std::string signature,
               std::function<void(bool valid)> done, Turn turn = Turn::first);

private:
    struct Job {
        std::string publicKey;
        std::function<std::string()> text;
        std::string signature;
        std::function<void(bool)> done;
    };
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::deque<Job> m_laterJobs; // those of Turn::afterOthers
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace svc
