#include "child_process.h"

#include "korvex/platform/spawn_handles.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvex::bench {

namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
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

// Own process group, empty signal mask and default dispositions for the
// interrupt signals and SIGPIPE, whatever the bench's own threads have set.
void PrepareAttributes(platform::SpawnAttributes& attributes)
{
    auto* attr = attributes.Get();
    sigset_t none, defaults = InterruptSignals();
    sigemptyset(&none);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(attr, &none);
    posix_spawnattr_setsigdefault(attr, &defaults);
    posix_spawnattr_setpgroup(attr, 0);
    posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

// The parent's environment with the command's variables set or replaced.
std::vector<std::string> ChildEnvironment(const ChildCommand& command)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        bool replaced = false;
        for (const auto& [name, value] : command.environment)
            replaced = replaced || (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=');
        if (!replaced) result.emplace_back(text);
    }
    for (const auto& [name, value] : command.environment) result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> PointerArray(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

double MonotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6; }

// One child from start to reaping.
class RunningChild {
public:
    RunningChild(const ChildCommand& command, const InterruptWatch& watch) : command_(command), watch_(watch) {}

    ~RunningChild()
    {
        if (pid_ > 0 && !reaped_) {
            KillGroup();
            Reap(0);
        }
    }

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
        platform::SpawnActions actions;
        platform::SpawnAttributes attributes;
        PrepareAttributes(attributes);
        Fd write_end;
        posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (command_.capture_stdout) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) ThrowErrno(errno, "cannot make a pipe");
            output_ = Fd(fds[0]);
            write_end = Fd(fds[1]);
            posix_spawn_file_actions_adddup2(actions.Get(), write_end.get(), STDOUT_FILENO);
            if (command_.capture_stderr)
                posix_spawn_file_actions_adddup2(actions.Get(), write_end.get(), STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        std::vector<std::string> arguments{command_.program.string()};
        arguments.insert(arguments.end(), command_.arguments.begin(), command_.arguments.end());
        std::vector<std::string> environment = ChildEnvironment(command_);
        const auto argv = PointerArray(arguments);
        const auto envp = PointerArray(environment);
        started_ = MonotonicSeconds();
        const int error = ::posix_spawn(&pid_, command_.program.c_str(), actions.Get(), attributes.Get(), argv.data(), envp.data());
        if (error != 0) {
            pid_ = 0;
            ThrowErrno(error, "cannot start " + command_.program.string());
        }
        pidfd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    }

    // Waits for the next event: output, the end of the child, a signal, or the time limit.
    void Step()
    {
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {watch_.fd(), POLLIN, 0};
        const int pid_index = pidfd_.valid() ? static_cast<int>(count) : -1;
        if (pidfd_.valid()) fds[count++] = {pidfd_.get(), POLLIN, 0};
        const int out_index = output_.valid() ? static_cast<int>(count) : -1;
        if (output_.valid()) fds[count++] = {output_.get(), POLLIN, 0};
        const int ready = ::poll(fds, count, PollTimeoutMs());
        if (ready < 0 && errno != EINTR) ThrowErrno(errno, "cannot wait for " + command_.program.string());
        if (const int signal = watch_.Take(); signal != 0) {
            KillGroup();
            Reap(0);
            throw Interrupted(signal);
        }
        if (out_index >= 0 && fds[out_index].revents != 0) ReadOutput();
        if (TimeIsUp()) {
            KillGroup();
            outcome_.timed_out = true;
            Reap(0);
            return;
        }
        if (pid_index < 0 || fds[pid_index].revents != 0 || !output_.valid()) Reap(WNOHANG);
    }

    // The child leads its own process group, so helpers it started end with it.
    void KillGroup() const { ::kill(-pid_, SIGKILL); }

    int PollTimeoutMs() const
    {
        int timeout = pidfd_.valid() ? -1 : 20;
        if (command_.timeout.count() > 0) {
            const double left = started_ + static_cast<double>(command_.timeout.count()) - MonotonicSeconds();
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
            if (::poll(&fd, 1, 0) <= 0) break;
            ReadOutput();
        }
        output_.Reset();
    }

    void Reap(int options)
    {
        int status = 0;
        rusage usage{};
        pid_t done;
        do {
            done = ::wait4(pid_, &status, options, &usage);
        } while (done < 0 && errno == EINTR);
        if (done != pid_) return;
        reaped_ = true;
        outcome_.wall_seconds = MonotonicSeconds() - started_;
        outcome_.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        outcome_.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
        if (WIFEXITED(status)) outcome_.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
    }

    const ChildCommand& command_;
    const InterruptWatch& watch_;
    pid_t pid_ = 0;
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
    if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
}

std::string ChildOutcome::Describe() const
{
    if (timed_out) return "stopped at the time limit";
    if (signal != 0) return std::string("ended by signal ") + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
    return "exit status " + std::to_string(exit_code);
}

ChildOutcome RunChild(const ChildCommand& command, const InterruptWatch& watch)
{
    return RunningChild(command, watch).Run();
}

}  // namespace korvex::bench
