// One benchmark run from Calculate to the evaluated report: writes the engine copy,
// loads the processor briefly, runs calcpi on a worker thread, times it from the
// engine's texts, lets the user break it, evaluates the digit file and cleans up.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

#include "korvex/digit_sizes.h"
#include "korvex/platform/atomic_file.h"
#include "korvex/run_frontend.h"
#include "korvex_engine.h"
#include "korvex/stopwatch.h"

namespace korvex {

struct RunRequest {
    DigitSize size = kDigitSizes[kDefaultSizeIndex];
    int cores = 1;  // blocks handed to the engine
    // When set, a digit file that the run produced is kept at this path as well.
    std::optional<std::filesystem::path> keep_digits;
    // The engine's threads run at the lowest priority; the rest of the process is
    // left as it is.
    bool low_priority = false;
    // The tail check of the digits at every size, not only where it is cheap.
    bool prove = false;
};

// Where the controller gets what it does not own. Defaults are the real ones.
struct ControllerServices {
    std::span<const unsigned char> engine_image;  // empty: the engine built into the program
    std::function<std::optional<std::uint64_t>()> available_memory;  // bytes; empty: the system's
    // Bytes an address-space limit leaves (nothing when none is set); empty: the process's.
    std::function<std::optional<std::uint64_t>()> address_space_left;
    int processor_count = 0;                       // 0: the machine's logical processors
    const StopwatchClock* clock = nullptr;         // nullptr: the system clocks
};

class RunController {
public:
    // `temp_dir` is the process's private temporary directory; every file of a run
    // lives there under a random name.
    RunController(RunFrontend& frontend, std::filesystem::path temp_dir,
                  ControllerServices services = {});
    ~RunController();
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // Calculate: one complete run, evaluation included. Returns when the run is over
    // and the front end shows its result. Only one run at a time in a process.
    RunOutcome Calculate(const RunRequest& request);

    // Break: asks the running run to stop at the engine's next progress point, or
    // breaks the copy of its kept digits. Safe from any thread; false when no run
    // is in a state that can be broken.
    bool RequestBreak();

    // For a quit that cannot wait: removes the part file of a kept-digits copy
    // under way. Safe from any thread (a signal listener's).
    void AbandonCopy() noexcept;

    // Report reset: placeholders, the cores line, and leftovers of the last run
    // removed. Does nothing while a run is under way.
    void Reset(const DigitSize& size, int cores);

    const RunReport& Report() const { return report_; }
    RunPhase Phase() const { return phase_.load(); }
    // The digit file of the current (or last) run.
    const std::filesystem::path& DigitFilePath() const { return digit_file_; }

private:
    struct Run;

    void ResetReport(const DigitSize& size, int cores);
    void PrepareRun(Run& run, const RunRequest& request);
    void WriteEngineCopy(Run& run);
    void ExecuteEngine(Run& run, const RunRequest& request);
    void RunEngine(Run& run, const RunRequest& request);
    void Pump(Run& run, std::chrono::milliseconds limit);
    void Delay(Run& run, std::chrono::milliseconds duration);
    RunOutcome Evaluate(Run& run, const RunRequest& request);
    void KeepDigits(const RunRequest& request, RunOutcome& outcome);
    void CopyHeldDigits(const std::filesystem::path& target);
    void RemoveRunFiles() const;
    void SetEngineStop(calcpi_stop_function stop);

    RunFrontend& frontend_;
    std::filesystem::path temp_dir_;
    ControllerServices services_;
    RunReport report_;
    std::atomic<RunPhase> phase_{RunPhase::Idle};
    std::atomic<bool> break_requested_{false};
    std::filesystem::path digit_file_;
    std::filesystem::path engine_file_;
    std::filesystem::path held_digit_file_;
    std::atomic<bool> copying_{false};
    std::mutex copy_lock_;
    platform::AtomicFile* copy_ = nullptr;  // guarded by copy_lock_
    std::mutex stop_lock_;
    calcpi_stop_function engine_stop_ = nullptr;  // the running engine's, guarded by stop_lock_
};

}  // namespace korvex
