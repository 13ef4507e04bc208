/*
 * Runs one child to completion for RunChild. RunningChild starts it through
 * platform::ChildProcess, optionally with its stdout on a pipe. It then loops on poll over the
 * interrupt signalfd, a pidfd for the child and the pipe until the child is reaped. Output is
 * appended as it arrives, so a child writing a lot is not blocked on a full pipe. A time limit
 * kills the child and marks the outcome, and an interrupt kills it and throws Interrupted.
 * InterruptWatch blocks SIGINT, SIGTERM and SIGHUP and reads them back from a signalfd, restoring
 * the old mask when destroyed.
 */
#include "child_process.h"

#include "korvex/platform/process.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::bench {

namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Owns one descriptor and closes it on Reset, destruction or move-assignment; a moved-from Fd
// holds -1.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        // The current descriptor is closed before the other one is taken over, so reassignment
        // never leaks it.
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Fd() { Reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

sigset_t InterruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    return set;
}

double MonotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6; }

// One child from start to reaping: platform::ChildProcess starts, kills and reaps
// it; this adds the captured output, the time limit and the interrupt watch.
class RunningChild {
public:
    RunningChild(const ChildCommand& command, const InterruptWatch& watch) : command_(command), watch_(watch) {}

    ChildOutcome Run()
    {
        Start();
        while (!reaped_) Step();
        DrainOutput();
        return outcome_;
    }

private:
    void Start()
    {
        platform::SpawnOptions options;
        options.environment = command_.environment;
        // Stderr joins the captured stdout only when both captures are requested; otherwise it is
        // inherited.
        options.stderr_to = command_.capture_stdout && command_.capture_stderr ? platform::ChildStderr::ToStdout
                                                                                : platform::ChildStderr::Inherit;
        Fd write_end;
        if (command_.capture_stdout) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) ThrowErrno(errno, "cannot make a pipe");
            output_ = Fd(fds[0]);
            // write_end is local and closes when Start returns, after the spawn. The bench then
            // keeps only the read end, and reads reach end of file once the child's side is
            // closed.
            write_end = Fd(fds[1]);
            options.stdout_fd = write_end.get();
        }
        // Taken before the spawn, so wall_seconds and the time limit include the child's start-up.
        started_ = MonotonicSeconds();
        child_.emplace(platform::ChildProcess::Spawn(command_.program, command_.arguments, options));
        if (!child_->Started()) ThrowErrno(child_->StartError(), "cannot start " + command_.program.string());
        // If pidfd_open fails it returns -1, leaving pidfd_ invalid; Step then polls with a 20 ms
        // timeout and asks Finished on each pass.
        pidfd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, child_->Pid(), 0)));
    }

    // Waits for the next event: output, the end of the child, a signal, or the time limit.
    void Step()
    {
        pollfd fds[3];
        nfds_t count = 0;
        // The signal watch is always polled, so an interrupt ends the wait whatever else is
        // pending.
        fds[count++] = {watch_.fd(), POLLIN, 0};
        const int pid_index = pidfd_.valid() ? static_cast<int>(count) : -1;
        if (pidfd_.valid()) fds[count++] = {pidfd_.get(), POLLIN, 0};
        const int out_index = output_.valid() ? static_cast<int>(count) : -1;
        if (output_.valid()) fds[count++] = {output_.get(), POLLIN, 0};
        const int ready = ::poll(fds, count, PollTimeoutMs());
        // EINTR is tolerated: the step simply ends and the loop polls again.
        if (ready < 0 && errno != EINTR) ThrowErrno(errno, "cannot wait for " + command_.program.string());
        if (const int signal = watch_.Take(); signal != 0) {
            child_->Kill();  // the child leads its own process group: helpers it started end with it
            throw Interrupted(signal);
        }
        if (out_index >= 0 && fds[out_index].revents != 0) ReadOutput();
        if (TimeIsUp()) {
            child_->Kill();
            outcome_.timed_out = true;
            Finish();
            return;
        }
        // Without a pidfd, or once the pipe is closed, Finished is asked on every pass; otherwise
        // only when the pidfd reports that the child ended.
        if ((pid_index < 0 || fds[pid_index].revents != 0 || !output_.valid()) && child_->Finished()) Finish();
    }

    int PollTimeoutMs() const
    {
        // With a pidfd and no limit, poll waits indefinitely; without a pidfd it wakes every 20
        // ms.
        int timeout = pidfd_.valid() ? -1 : 20;
        if (command_.timeout.count() > 0) {
            const double left = started_ + static_cast<double>(command_.timeout.count()) - MonotonicSeconds();
            // Rounding up by 1 ms keeps poll from waking just before the limit, so 2.3456 s left
            // gives 2345 + 1 = 2346 ms.
            const int left_ms = left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
            timeout = timeout < 0 ? left_ms : std::min(timeout, left_ms);
        }
        return timeout;
    }

    bool TimeIsUp() const
    {
        return command_.timeout.count() > 0 && MonotonicSeconds() - started_ >= static_cast<double>(command_.timeout.count());
    }

    void ReadOutput()
    {
        char buffer[65536];
        const ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
        // n == 0 is end of file, and any error but EINTR also closes the read end; EINTR keeps it
        // for the next pass.
        if (n > 0)
            outcome_.output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            output_.Reset();
    }

    // Output still in the pipe after the child ended (a grandchild may keep it open).
    void DrainOutput()
    {
        while (output_.valid()) {
            pollfd fd{output_.get(), POLLIN, 0};
            // A zero timeout drains only what is already buffered, so a grandchild that keeps the
            // pipe open cannot hold up the return.
            if (::poll(&fd, 1, 0) <= 0) break;
            ReadOutput();
        }
        output_.Reset();
    }

    void Finish()
    {
        reaped_ = true;
        outcome_.wall_seconds = MonotonicSeconds() - started_;
        const rusage& usage = child_->Usage();
        outcome_.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
        outcome_.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
        const platform::ProcessResult result = child_->Result();
        outcome_.exit_code = result.exit_code;
        outcome_.signal = result.signal;
    }

    // References: RunningChild lives only inside RunChild, so these never outlive the caller's
    // arguments.
    const ChildCommand& command_;
    const InterruptWatch& watch_;
    std::optional<platform::ChildProcess> child_;
    bool reaped_ = false;
    double started_ = 0;
    Fd pidfd_;
    Fd output_;
    ChildOutcome outcome_;
};

}  // namespace

Interrupted::Interrupted(int signal)
    : std::runtime_error(std::string("interrupted by ") + ::strsignal(signal)), signal_(signal)
{
}

InterruptWatch::InterruptWatch()
{
    const sigset_t set = InterruptSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_mask_);
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
        ThrowErrno(error, "cannot watch for signals");
    }
}

InterruptWatch::~InterruptWatch()
{
    ::close(fd_);
    ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

int InterruptWatch::Take() const
{
    signalfd_siginfo info{};
    // The descriptor is non-blocking, so with no signal pending the read fails and Take returns 0;
    // a short read also counts as none.
    if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
}

std::string ChildOutcome::Describe() const
{
    // The time limit is tested first because a child killed at the limit also carries a signal.
    if (timed_out) return "stopped at the time limit";
    if (signal != 0) return std::string("ended by signal ") + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
    return "exit status " + std::to_string(exit_code);
}

ChildOutcome RunChild(const ChildCommand& command, const InterruptWatch& watch)
{
    return RunningChild(command, watch).Run();
}

}  // namespace korvex::bench
