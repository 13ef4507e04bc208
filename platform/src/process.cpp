/*
 * Runs helper programs with posix_spawn. Each child gets stdin from /dev/null and stdout and
 * stderr as the options say, and it has no descriptors above 2. It also gets its own process
 * group, default signal handling and the caller's environment plus overrides. ChildProcess owns
 * the child until it is reaped: Reap collects status and resource usage, Kill kills the whole
 * group and waits, and WaitFor polls until exit or a deadline. Unreaped group ids sit in a
 * lock-free table that KillChildProcessGroups uses.
 */
#include "korvex/platform/process.h"
#include "spawn_handles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace korvex::platform {

namespace {

using Clock = std::chrono::steady_clock;
// WaitFor sleeps at most this long between non-blocking reaps.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// The process groups of the children not yet reaped, for a quit that cannot wait
// for their owners' destructors. Lock-free, so a quit path may read it anywhere.
constexpr int kTrackedGroups = 16;
// A zero slot is free; a child's pid is also its group id because the group is created with id 0.
std::atomic<pid_t> live_groups[kTrackedGroups];

void TrackGroup(pid_t group) noexcept
{
    for (auto& slot : live_groups) {
        pid_t empty = 0;
        // The first free slot is claimed; with all 16 full the group goes untracked and
        // KillChildProcessGroups cannot reach it.
        if (slot.compare_exchange_strong(empty, group)) return;
    }
}

void ForgetGroup(pid_t group) noexcept
{
    for (auto& slot : live_groups) {
        pid_t expected = group;
        // Clears only the slot holding this exact group.
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

int PrepareActions(SpawnActions& actions, const SpawnOptions& options)
{
    auto* a = actions.Get();
    // Actions run in the child in order, so the later dup2 of 1 onto 2 sends stderr wherever
    // stdout was just pointed.
    if (int rc = posix_spawn_file_actions_addopen(a, 0, "/dev/null", O_RDONLY, 0)) return rc;
    if (options.stdout_fd >= 0) {
        if (int rc = posix_spawn_file_actions_adddup2(a, options.stdout_fd, 1)) return rc;
    } else if (int rc = posix_spawn_file_actions_addopen(a, 1, "/dev/null", O_WRONLY, 0)) {
        return rc;
    }
    if (options.stderr_to == ChildStderr::ToStdout) {
        if (int rc = posix_spawn_file_actions_adddup2(a, 1, 2)) return rc;
    } else if (options.stderr_to == ChildStderr::Null) {
        if (int rc = posix_spawn_file_actions_addopen(a, 2, "/dev/null", O_WRONLY, 0)) return rc;
    }
    // Descriptors from 3 up are closed in the child; a stdout_fd above 2 has already been copied
    // onto 1 by then.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(a, 3)) return rc;
    // An empty work_dir keeps the caller's directory.
    if (options.work_dir.empty()) return 0;
    return posix_spawn_file_actions_addchdir_np(a, options.work_dir.c_str());
}

// Own process group (so a time-out kills the helper's children too), default
// signal dispositions and an empty signal mask whatever the caller's threads use.
int PrepareAttributes(SpawnAttributes& attributes)
{
    auto* a = attributes.Get();
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // Group id 0 makes the child the leader of a new group whose id equals its pid.
    if (int rc = posix_spawnattr_setpgroup(a, 0)) return rc;
    if (int rc = posix_spawnattr_setsigmask(a, &none)) return rc;
    if (int rc = posix_spawnattr_setsigdefault(a, &all)) return rc;
    return posix_spawnattr_setflags(a, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

std::vector<char*> PointerArray(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    // The pointers borrow the strings' storage, so texts must outlive the returned array.
    for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The caller's environment with the given variables set or replaced.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const bool replaced = std::any_of(changes.begin(), changes.end(), [text](const auto& change) {
            const std::string& name = change.first;
            // A name matches only when '=' follows it directly, so overriding PATH keeps a
            // variable named PATHEXT.
            return text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=';
        });
        if (!replaced) result.emplace_back(text);
    }
    // Overrides are appended after the kept entries.
    for (const auto& [name, value] : changes) result.push_back(name + "=" + value);
    return result;
}

}  // namespace

ChildProcess ChildProcess::Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& work_dir)
{
    SpawnOptions options;
    options.work_dir = work_dir;
    return Spawn(program, arguments, options);
}

ChildProcess ChildProcess::Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 const SpawnOptions& options)
{
    ChildProcess child;
    SpawnActions actions;
    SpawnAttributes attributes;
    // On a setup failure the child is returned unstarted with the error code, which Result and
    // WaitFor report.
    if (int rc = PrepareActions(actions, options)) {
        child.start_error_ = rc;
        return child;
    }
    if (int rc = PrepareAttributes(attributes)) {
        child.start_error_ = rc;
        return child;
    }
    const std::string path = program.string();
    // argv[0] is the program path itself.
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const auto argv = PointerArray(words);
    const std::vector<std::string> environment = ChildEnvironment(options.environment);
    const auto envp = PointerArray(environment);
    // A program file written just before may still be open for writing in a child
    // that another thread forked meanwhile; the exec then fails with ETXTBSY for a moment.
    int rc = 0;
    // Up to 50 tries 10 ms apart, about half a second, before ETXTBSY stands as the result.
    for (int attempt = 0; attempt < 50; ++attempt) {
        rc = posix_spawn(&child.pid_, path.c_str(), actions.Get(), attributes.Get(), argv.data(), envp.data());
        if (rc != ETXTBSY) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (rc != 0) {
        child.pid_ = -1;
        child.start_error_ = rc;
    } else {
        // Only a started child is tracked, until Reap forgets it.
        TrackGroup(child.pid_);
    }
    return child;
}

void KillChildProcessGroups() noexcept
{
    // A tracked child is not reaped yet, so its process id cannot have been reused.
    for (auto& slot : live_groups)
        if (const pid_t group = slot.load(); group > 0) kill(-group, SIGKILL);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      start_error_(other.start_error_),
      finished_(other.finished_),
      killed_(other.killed_),
      status_(other.status_),
      usage_(other.usage_)
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // The child this object already owns is killed and reaped before the other one is taken
        // over.
        Kill();
        pid_ = std::exchange(other.pid_, -1);
        start_error_ = other.start_error_;
        finished_ = other.finished_;
        killed_ = other.killed_;
        status_ = other.status_;
        usage_ = other.usage_;
    }
    return *this;
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Reap(bool block) noexcept
{
    // An unstarted or already reaped child returns at once; finished_ stays true, so the status is
    // collected only once.
    if (pid_ <= 0 || finished_) return finished_;
    for (;;) {
        int status = 0;
        pid_t rc = wait4(pid_, &status, block ? 0 : WNOHANG, &usage_);
        if (rc == pid_) {
            finished_ = true;
            status_ = status;
            ForgetGroup(pid_);
            return true;
        }
        // 0 comes only with WNOHANG and means the child is still running.
        if (rc == 0) return false;
        if (errno == EINTR) continue;
        // ECHILD: someone else reaped it (a SIGCHLD handler set to ignore); it is gone.
        finished_ = true;
        // With no status available, the child reads as exited with code 0.
        status_ = 0;
        ForgetGroup(pid_);
        return true;
    }
}

void ChildProcess::Kill() noexcept
{
    if (pid_ <= 0 || finished_) return;
    // A child that has already exited is reaped instead of signalled.
    if (Reap(false)) return;
    // The negative pid signals the whole group, reaching the helper's own children; the second
    // kill targets the child directly.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    killed_ = true;
    // A blocking reap records the status and leaves no zombie.
    Reap(true);
}

ProcessResult ChildProcess::Result() const
{
    ProcessResult result;
    if (pid_ <= 0) {
        result.error = start_error_;
        return result;
    }
    // Killed reflects only a kill made through Kill, not a signal sent from elsewhere.
    result.outcome = killed_ ? ProcessOutcome::Killed : ProcessOutcome::Exited;
    if (WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    return result;
}

ProcessResult ChildProcess::WaitFor(std::chrono::milliseconds limit)
{
    ProcessResult result;
    if (pid_ <= 0) {
        result.error = start_error_;
        return result;
    }
    // e.g. a 25 ms limit polls at about 10 and 20 ms, then sleeps only the last 5 ms.
    const auto deadline = Clock::now() + limit;
    while (!Reap(false)) {
        const auto now = Clock::now();
        if (now >= deadline) {
            // On time-out the group is killed and reaped, and neither an exit code nor a signal is
            // reported.
            Kill();
            result.outcome = ProcessOutcome::Killed;
            return result;
        }
        // The sleep is capped at the time left so the deadline is not overshot by a full interval.
        std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, deadline - now));
    }
    result.outcome = ProcessOutcome::Exited;
    if (WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    return result;
}

ProcessResult RunAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& work_dir, std::chrono::milliseconds limit)
{
    // A spawn failure comes back as the result's error without any waiting.
    auto child = ChildProcess::Spawn(program, arguments, work_dir);
    return child.WaitFor(limit);
}

}  // namespace korvex::platform
