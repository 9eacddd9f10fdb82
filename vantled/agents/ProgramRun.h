#pragma once

// A helper program (npm) run to its end beside the event loop: its output (standard output and
// error together, the last 64 KiB) and its exit status go to `done`. Dropping the run ends the
// program.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class EventLoop;
class FdWatch;

class ProgramRun {
public:
    // `status`: the wait status, or -1 when the program could not start (the reason in `output`).
    using Done = std::function<void(int status, const std::string &output)>;

    ProgramRun(EventLoop &loop, std::vector<std::string> argv, std::map<std::string, std::string> env, std::string cwd,
               Done done);
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

private:
    void readOutput();
    void finish();

    EventLoop &m_loop;
    Done m_done;
    pid_t m_pid = -1;
    int m_fd = -1;
    std::unique_ptr<FdWatch> m_watch;
    std::string m_output;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
