// Starting a helper program without a shell and waiting for it with a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace korvex::platform {

enum class ProcessOutcome {
    StartFailed,  // the program could not be started; `error` holds the errno value
    Exited,       // the program ended on its own; `exit_code` or `signal` tell how
    Killed,       // the time limit passed; the program and its process group were killed
};

struct ProcessResult {
    ProcessOutcome outcome = ProcessOutcome::StartFailed;
    int exit_code = -1;  // for Exited by a normal exit
    int signal = 0;      // for Exited by a signal
    int error = 0;       // for StartFailed

    bool ExitedCleanly() const { return outcome == ProcessOutcome::Exited && signal == 0 && exit_code == 0; }
};

// Where a child's standard error goes.
enum class ChildStderr {
    Null,      // /dev/null
    Inherit,   // the caller's standard error
    ToStdout,  // wherever its standard output goes
};

struct SpawnOptions {
    std::filesystem::path work_dir;  // empty: the caller's working folder
    // Variables set or replaced in the caller's environment; the rest is passed on.
    std::vector<std::pair<std::string, std::string>> environment;
    int stdout_fd = -1;  // the child's standard output; -1: /dev/null
    ChildStderr stderr_to = ChildStderr::Null;
};

// A started child process in a process group of its own. The destructor kills the
// group and reaps the child if it is still running, so no child outlives its owner.
class ChildProcess {
public:
    // Starts `program` (an absolute or relative path, never looked up in PATH) with
    // `arguments` as argv[1..] exactly as given, no shell, with stdin on /dev/null,
    // stdout and stderr as `options` say and every other descriptor closed, an
    // empty signal mask and every signal at its default action.
    // On failure the returned object is not running and StartError() says why.
    static ChildProcess Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const SpawnOptions& options);
    // In `work_dir`, with stdout and stderr on /dev/null too.
    static ChildProcess Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& work_dir);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool Started() const { return pid_ > 0; }
    int StartError() const { return start_error_; }
    pid_t Pid() const { return pid_; }

    // Polls with waitpid until the child ends or `limit` has passed; then kills the
    // child's process group and reaps it.
    ProcessResult WaitFor(std::chrono::milliseconds limit);

    // Reaps the child if it has ended, without waiting; true once it has.
    bool Finished() noexcept { return Reap(false); }
    // How it ended (Exited; Killed when Kill ended it), once Finished.
    ProcessResult Result() const;
    // The child's own resource usage (CPU times, peak resident set), once Finished.
    const rusage& Usage() const { return usage_; }

    // Kills the process group and reaps the child; nothing when it already ended.
    void Kill() noexcept;

private:
    ChildProcess() = default;
    bool Reap(bool block) noexcept;

    pid_t pid_ = -1;
    int start_error_ = 0;
    bool finished_ = false;
    bool killed_ = false;
    int status_ = 0;
    rusage usage_{};
};

// Kills the process group of every child started by Spawn and not yet reaped. For
// a quit path that ends the program at once (a signal listener before _exit),
// where the owners' destructors will not run. Async-signal-safe.
void KillChildProcessGroups() noexcept;

// Spawn and WaitFor in one call.
ProcessResult RunAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& work_dir, std::chrono::milliseconds limit);

}  // namespace korvex::platform
