#pragma once
// The loop of the kill tests: a child process does its work, says once when its first round
// is whole (a byte on its ready pipe), and is killed with SIGKILL a given time after that.

#include <functional>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

struct KillOutcome
{
    bool started = false; // the child said its first round was whole (within 30 s)
    bool killed = false;  // the kill ended it, not its own exit
};

// Forks; the child runs `work(readyFd)` (which must not return). The parent waits for the
// ready byte, sleeps `delayUs`, kills the child and reaps it.
inline KillOutcome forkAndKill(const std::function<void(int readyFd)> &work, useconds_t delayUs)
{
    KillOutcome outcome;
    int ready[2];
    if (::pipe(ready) != 0) return outcome;
    const pid_t pid = ::fork();
    if (pid < 0) return outcome;
    if (pid == 0) {
        ::close(ready[0]);
        work(ready[1]);
        _exit(0);
    }
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    outcome.started = ::poll(&p, 1, 30000) == 1 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::usleep(delayUs);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.killed = WIFSIGNALED(status);
    return outcome;
}

} // namespace testsupport
