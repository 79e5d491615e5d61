#pragma once
// A writer in a child process, killed with SIGKILL at a random moment: the child reports each write
// that returned over a pipe, so the parent knows what must have survived the kill.
#include <csignal>
#include <cmath>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace orb::test {

// One record per write that returned in the child; a pipe write under PIPE_BUF is atomic.
struct Ack {
    char key;
    double value;
};

inline constexpr char kReady = 'r';  // the child's set-up is done; later records are writes

// For the child: never returns on failure, so a dead pipe cannot pass for a quiet child.
inline void SendAck(int fd, char key, double value) {
    Ack a{key, value};
    if (write(fd, &a, sizeof a) != sizeof a) _exit(3);
}

// Log-uniform from minUs to maxUs, so kills land in the first microseconds (opening and recovery)
// as often as between writes and inside a commit's fsync. The sequence is fixed; where each kill
// lands is up to the machine.
class KillDelays {
public:
    explicit KillDelays(unsigned seed, double minUs = 1.0, double maxUs = 40000.0)
        : rng_(seed), logDelay_(std::log(minUs), std::log(maxUs)) {}
    long NextUs() { return static_cast<long>(std::exp(logDelay_(rng_))); }

private:
    std::mt19937 rng_;
    std::uniform_real_distribution<double> logDelay_;
};

struct KilledRun {
    std::vector<Ack> acks;  // in the order sent, the ready record included
    bool killed = false;    // ended by our SIGKILL, not on its own
    int status = 0;         // waitpid's
};

// Forks; the child runs `child(ackFd)`, which writes until it is killed and must not return. The
// kill comes `delayUs` after the fork, or with `afterReady` after the child's kReady record (a child
// that exits before it is reported as not killed). Nothing may be open across the fork that the
// child would share with the parent, such as a database connection.
inline KilledRun RunUntilKilled(const std::function<void(int ackFd)>& child, long delayUs, bool afterReady) {
    KilledRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    pid_t pid = fork();
    if (pid == -1) {
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (pid == 0) {
        close(fds[0]);
        child(fds[1]);
        _exit(5);
    }
    close(fds[1]);
    Ack a;
    if (afterReady)
        while (read(fds[0], &a, sizeof a) == sizeof a) {
            run.acks.push_back(a);
            if (a.key == kReady) break;
        }
    timespec ts{delayUs / 1000000, (delayUs % 1000000) * 1000};
    nanosleep(&ts, nullptr);
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
    run.killed = WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL;
    while (read(fds[0], &a, sizeof a) == sizeof a) run.acks.push_back(a);
    close(fds[0]);
    return run;
}

}  // namespace orb::test
