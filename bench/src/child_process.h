// Runs one measurement as a child process (started, killed and reaped by
// platform::ChildProcess): fixed argument vector (no shell), chosen
// environment overrides, stdout captured, and the child's own resource usage.
#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>

namespace korvex::bench {

// Raised when SIGINT, SIGTERM or SIGHUP arrives while a child runs; the child is killed.
class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(int signal);
    int signal() const { return signal_; }

private:
    int signal_;
};

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime, so that the bench can end its
// child and remove its files before it stops.  Each child runs in a process group of its
// own with the default signal handling; the bench ends that group when it is interrupted.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    int fd() const { return fd_; }
    // The pending signal's number, or 0.
    int Take() const;

private:
    int fd_ = -1;
    sigset_t saved_mask_{};
};

struct ChildCommand {
    std::filesystem::path program;
    std::vector<std::string> arguments;                        // after the program name
    std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
    bool capture_stdout = true;                                // otherwise /dev/null
    std::chrono::seconds timeout{0};                           // 0: no limit
    bool capture_stderr = false;                               // into the same capture as stdout
};

struct ChildOutcome {
    int exit_code = -1;  // when the child exited
    int signal = 0;      // when a signal ended it
    bool timed_out = false;
    std::string output;  // its stdout, when captured
    double wall_seconds = 0;  // from the start to the end of the process
    double cpu_seconds = 0;   // user + system time of the child
    double peak_rss_mib = 0;  // the child's own maximum resident set size

    bool Succeeded() const { return !timed_out && signal == 0 && exit_code == 0; }
    std::string Describe() const;
};

// Starts the child, waits for it and reports how it ended.  Throws std::system_error
// when it cannot be started and Interrupted when the watch sees a signal.
ChildOutcome RunChild(const ChildCommand& command, const InterruptWatch& watch);

}  // namespace korvex::bench
