/*
 * Drives one calculation run from request to outcome. It refuses runs that need too much memory or
 * address space, and places the engine image in a memory file or a temporary copy. It loads and
 * runs the engine on a worker thread while the calling thread keeps pumping the front end, then
 * evaluates the result and can copy the digits to a kept file. The phase goes Idle, Running,
 * Evaluating, Idle, and Calculate only starts from Idle. RequestBreak and AbandonCopy act on a run
 * in progress through the atomic flags and the mutex-guarded engine_stop_ and copy_.
 */
#include "korvex/run_controller.h"

#include <exception>
#include <thread>

#include "korvex/digit_proof.h"
#include "korvex/embedded_files.h"
#include "korvex/engine_library.h"
#include "korvex/engine_progress.h"
#include "korvex/evaluation.h"
#include "korvex/load_threads.h"
#include "korvex/memory_estimate.h"
#include "korvex/platform/busy_threads.h"
#include "korvex/platform/clocks.h"
#include "korvex/platform/atomic_file.h"
#include "korvex/platform/files.h"
#include "korvex/platform/memory.h"
#include "korvex/platform/memory_file.h"
#include "korvex/platform/priority.h"
#include "korvex/platform/processors.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/report_text.h"

namespace korvex {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The busy threads run for kLoadTime before the engine starts, and kUnloadPause is waited before
// unloading. Every wait is cut into pumps of at most kPumpInterval.
constexpr auto kLoadTime = 450ms;
constexpr auto kUnloadPause = 100ms;
constexpr auto kPumpInterval = 25ms;

}  // namespace

// Everything that lives for one run only.
struct RunController::Run {
    // The worker thread sets engine_done and the calling thread polls it. The first non-empty
    // failure stops the later steps.
    Run(const std::atomic<bool>& break_flag, const StopwatchClock& clock) : progress(break_flag, clock) {}

    EngineProgress progress;
    std::optional<platform::MemoryFile> engine_memory;
    EngineLibrary engine;
    std::atomic<bool> engine_done{false};
    std::string failure;
    bool break_shown = false;
    std::optional<calcpi_proof> proof_values;
};

RunController::RunController(RunFrontend& frontend, fs::path temp_dir, ControllerServices services)
    : frontend_(frontend), temp_dir_(std::move(temp_dir)), services_(std::move(services))
{
    // Each service left unset is filled with the platform's default.
    if (services_.engine_image.empty()) services_.engine_image = EngineImage();
    if (services_.processor_count <= 0) services_.processor_count = platform::LogicalProcessorCount();
    if (services_.clock == nullptr) services_.clock = &SystemStopwatchClock();
    // The run starts a worker and up to one team thread per processor.
    if (!services_.available_memory)
        services_.available_memory = [threads = services_.processor_count + 1] {
            return platform::AvailableMemoryBytes(static_cast<unsigned>(threads));
        };
    if (!services_.address_space_left) services_.address_space_left = [] { return platform::AddressSpaceLeftBytes(); };
}

RunController::~RunController() { RemoveRunFiles(); }

void RunController::Reset(const DigitSize& size, int cores)
{
    // Does nothing outside Idle, so a running or evaluating run keeps its report and files.
    if (phase_.load() == RunPhase::Idle) ResetReport(size, cores);
}

void RunController::ResetReport(const DigitSize& size, int cores)
{
    report_ = korvex::ResetReport(size.label, std::to_string(cores));
    // Also deletes any files left over from the last run.
    RemoveRunFiles();
    frontend_.RefreshHeader();
    frontend_.ShowReport(report_);
}

bool RunController::RequestBreak()
{
    // While digits are being copied, a break only sets the flag that CopyFrom is given. It is
    // accepted whatever the phase.
    if (copying_.load()) {
        break_requested_.store(true);
        return true;
    }
    if (phase_.load() != RunPhase::Running) return false;
    break_requested_.store(true);
    {
        // The engine hears the callback's answer only at its progress texts.
        const std::lock_guard<std::mutex> guard(stop_lock_);
        // The lock keeps SetEngineStop from clearing the entry between the test and the call. The
        // entry is null before the engine is loaded and after it returns.
        if (engine_stop_ != nullptr) engine_stop_();
    }
    frontend_.Wake();
    return true;
}

// The engine's stop entry is reachable from RequestBreak only while the copy is
// loaded; a break that comes before the call is heard through the callback.
void RunController::SetEngineStop(calcpi_stop_function stop)
{
    const std::lock_guard<std::mutex> guard(stop_lock_);
    engine_stop_ = stop;
}

RunOutcome RunController::Calculate(const RunRequest& request)
{
    // A second call while a run is active leaves the report untouched.
    if (phase_.load() != RunPhase::Idle) {
        RunOutcome busy;
        busy.error = "A run is already in progress";
        return busy;
    }
    ResetReport(request.size, request.cores);
    // The flag is cleared before the phase becomes Running. A break that RequestBreak accepted is
    // therefore never wiped by this start.
    break_requested_.store(false);
    phase_.store(RunPhase::Running);
    frontend_.SetControls(RunPhase::Running, true);

    Run run(break_requested_, *services_.clock);
    PrepareRun(run, request);
    // The engine runs only if preparation recorded no refusal. An exception from it becomes the
    // failure text.
    if (run.failure.empty()) {
        try {
            ExecuteEngine(run, request);
        } catch (const std::exception& e) {
            run.failure = std::string("Cannot run the engine: ") + e.what();
        }
    }
    // The pause pumps the front end instead of sleeping, then unloads the engine.
    Delay(run, kUnloadPause);
    run.engine.Unload();

    phase_.store(RunPhase::Evaluating);
    frontend_.SetControls(RunPhase::Evaluating, false);
    RunOutcome outcome = Evaluate(run, request);
    platform::RemoveQuietly(digit_file_);
    KeepDigits(request, outcome);

    phase_.store(RunPhase::Idle);
    frontend_.SetControls(RunPhase::Idle, false);
    // The outcome carries a copy of the final report.
    outcome.report = report_;
    return outcome;
}

void RunController::PrepareRun(Run& run, const RunRequest& request)
{
    // Each run gets fresh random names. Digit files above kRawDigitThreshold take the .RAW
    // extension.
    digit_file_ = platform::RandomTempName(temp_dir_);
    if (request.size.digits > kRawDigitThreshold) digit_file_.replace_extension(".RAW");
    held_digit_file_.clear();
    engine_file_ = platform::RandomTempName(temp_dir_);
    // The memory check comes before the address-space check. Either refusal ends preparation with
    // no engine file written.
    if (auto refusal = MemoryRefusal(request.size.label, request.size.digits, services_.available_memory(), request.cores)) {
        run.failure = std::move(*refusal);
        return;
    }
    if (auto refusal = AddressSpaceRefusal(request.size.label, request.size.digits, services_.address_space_left(),
                                           request.cores, services_.processor_count, platform::ThreadStackBytes())) {
        run.failure = std::move(*refusal);
        return;
    }
    // The engine runs from memory, so a temporary folder mounted noexec does not
    // stop it; where the kernel refuses memory files, a copy in the folder serves.
    try {
        // On success no disk copy is written, although engine_file_ is still named and later
        // removed.
        run.engine_memory.emplace("korvex-engine", services_.engine_image);
        return;
    } catch (const std::exception&) {
        run.engine_memory.reset();
    }
    WriteEngineCopy(run);
}

void RunController::WriteEngineCopy(Run& run)
{
    try {
        // Mode 0700 makes the copy executable by its owner.
        platform::WriteNewFile(engine_file_, services_.engine_image, 0700);
    } catch (const std::exception& e) {
        run.failure = std::string("Cannot write the engine: ") + e.what();
    }
}

void RunController::ExecuteEngine(Run& run, const RunRequest& request)
{
    // The busy threads load the processors during kLoadTime, and the worker stops them before
    // starting the engine.
    platform::BusyThreads load(LoadThreadCount(services_.processor_count), platform::LoadPriority::BelowProcess);
    Delay(run, kLoadTime);
    // The worker captures run, request and load by reference. The join below keeps them alive
    // until it ends.
    std::jthread worker([&] {
        load.Stop();
        // The engine's OpenMP threads are started by this thread and inherit it.
        if (request.low_priority) platform::SetCurrentThreadPriority(platform::Priority::Low);
        try {
            RunEngine(run, request);
        } catch (const std::exception& e) {
            run.failure = e.what();
        }
        run.engine_done.store(true);
        frontend_.Wake();
    });
    while (!run.engine_done.load()) Pump(run, kPumpInterval);
    worker.join();
    frontend_.ShowProgress(run.progress.Position());
}

void RunController::RunEngine(Run& run, const RunRequest& request)
{
    if (run.engine_memory) {
        try {
            // If the memory file will not load, a disk copy is tried. A failure to write it ends
            // the run.
            run.engine = EngineLibrary::Load(run.engine_memory->Path());
        } catch (const platform::LibraryError&) {
            run.engine_memory.reset();
            WriteEngineCopy(run);
            if (!run.failure.empty()) return;
        }
    }
    if (!run.engine.IsLoaded()) {
        try {
            run.engine = EngineLibrary::Load(engine_file_);
        } catch (const platform::LibraryError& e) {
            // When the temporary folder forbids programs, a noexec explanation replaces the
            // loader's message.
            run.failure = platform::FolderForbidsPrograms(temp_dir_)
                              ? "Cannot load the engine: " + platform::NoexecLine(temp_dir_.parent_path())
                              : e.what();
            return;
        }
    }
    const CallbackBinding binding(run.progress);
    // The stop entry is published only for the duration of Calculate, and is cleared while the
    // binding is still alive.
    SetEngineStop(run.engine.StopFunction());
    run.engine.Calculate(request.size.digits, digit_file_, request.cores, binding.Function());
    run.proof_values = run.engine.ProofValues();
    SetEngineStop(nullptr);
    // A failure reported through progress is kept only if nothing failed earlier.
    if (run.failure.empty()) run.failure = run.progress.Failure();
}

// One slice of waiting: the front end dispatches its events, then sees the progress
// and, once, the pane of a requested break.
void RunController::Pump(Run& run, std::chrono::milliseconds limit)
{
    frontend_.WaitDispatching(limit);
    frontend_.ShowProgress(run.progress.Position());
    // The break pane is shown once per run, and the controls are disabled.
    if (break_requested_.load() && !run.break_shown) {
        run.break_shown = true;
        report_.pane = BreakLines();
        frontend_.ShowReport(report_);
        frontend_.SetControls(RunPhase::Running, false);
    }
}

void RunController::Delay(Run& run, std::chrono::milliseconds duration)
{
    const auto start = platform::MonotonicCoarseMs();
    const auto end = start + duration.count();
    do {
        // Each slice is at least 1 ms and at most kPumpInterval, and the loop pumps at least once.
        // For example, 450 ms takes about 18 slices of 25 ms.
        const auto left = std::max<std::int64_t>(end - platform::MonotonicCoarseMs(), 1);
        Pump(run, std::min(std::chrono::milliseconds(left), kPumpInterval));
    } while (platform::MonotonicCoarseMs() <= end);
}

RunOutcome RunController::Evaluate(Run& run, const RunRequest& request)
{
    // The flag is captured before evaluation, which may take a while.
    const bool broke = break_requested_.load();
    if (request.keep_digits) held_digit_file_ = platform::RandomTempName(temp_dir_);
    platform::RemoveQuietly(engine_file_);

    FinishedRun finished{request.size, std::to_string(request.cores), digit_file_,
                         run.progress.CalcTimeUs(),
                         [&run] { return run.progress.DisplayStopwatch().ReadMicroseconds(); },
                         run.failure, held_digit_file_,
                         [this](const std::vector<std::string>& pane) { frontend_.ShowPane(pane); },
                         run.proof_values, request.prove,
                         services_.processor_count};
    RunOutcome outcome = EvaluateRun(finished, report_);
    outcome.break_requested = broke;
    outcome.product_check_failed = run.progress.ProductCheckFailed();
    // The front end is told of the evaluation only when there is a result.
    if (outcome.verdict != Verdict::NoResult) frontend_.RunEvaluated(outcome);

    platform::RemoveQuietly(engine_file_);
    platform::RemoveQuietly(digit_file_);
    report_.status_time = StatusTimeNow();
    report_.progress = kProgressMaximum;
    frontend_.ShowReport(report_);
    // After a break, the report returns to its starting state, and the run's files go with it.
    if (broke) ResetReport(request.size, request.cores);
    return outcome;
}

void RunController::KeepDigits(const RunRequest& request, RunOutcome& outcome)
{
    // Nothing to do unless Evaluate named a held file.
    if (held_digit_file_.empty()) return;
    std::error_code ec;
    if (fs::exists(held_digit_file_, ec) && request.keep_digits) {
        // The copy belongs to the run: Break stops it and its part file goes.
        copying_.store(true);
        try {
            CopyHeldDigits(*request.keep_digits);
            outcome.kept_digits = *request.keep_digits;
        } catch (const std::exception& e) {
            outcome.error = break_requested_.load() ? "The copy of the digits was broken off"
                                                    : std::string("Cannot keep the digits: ") + e.what();
            outcome.break_requested = break_requested_.load();
        }
        copying_.store(false);
    }
    // The held file is removed whether the copy succeeded, failed or was broken off.
    platform::RemoveQuietly(held_digit_file_);
    held_digit_file_.clear();
}

void RunController::CopyHeldDigits(const fs::path& target)
{
    // copy_ is published under copy_lock_ so AbandonCopy can reach the file. Unpublish is declared
    // after the file, so it clears copy_ on every exit before the file is destroyed.
    platform::AtomicFile file(target);
    {
        const std::lock_guard<std::mutex> guard(copy_lock_);
        copy_ = &file;
    }
    struct Unpublish {
        RunController& self;
        ~Unpublish()
        {
            const std::lock_guard<std::mutex> guard(self.copy_lock_);
            self.copy_ = nullptr;
        }
    } unpublish{*this};
    // Commit runs only after CopyFrom completes without throwing.
    file.CopyFrom(held_digit_file_, &break_requested_);
    file.Commit();
}

void RunController::AbandonCopy() noexcept
{
    const std::lock_guard<std::mutex> guard(copy_lock_);
    // Does nothing when no copy is in progress.
    if (copy_ != nullptr) copy_->Abandon();
}

void RunController::RemoveRunFiles() const
{
    platform::RemoveQuietly(digit_file_);
    platform::RemoveQuietly(engine_file_);
    platform::RemoveQuietly(held_digit_file_);
}

}  // namespace korvex
