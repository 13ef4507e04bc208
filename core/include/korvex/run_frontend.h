// What the run controller needs from the front end that shows a run (the desktop
// window or the terminal), and the plain data it hands over.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

inline constexpr int kProgressMaximum = 128;

// Everything the main window shows about a run, as texts. Every field is written
// whole by the controller; a front end shows them as they are.
struct RunReport {
    std::vector<std::string> pane;  // report pane, one entry per line (long lines wrap)
    std::string calculated;         // calculation time line ("Calculated in: ...")
    std::string displayed;          // display time line ("Displayed  in: ...")
    std::string checksum;           // checksum line ("CRC : ...")
    std::string score;              // score line (" Reached ...")
    std::string warning;            // timing warning, usually empty
    std::string status_time;        // status bar: date and time of the last reset or evaluation
    std::string cores;              // processor count used by the run, as decimal text
    int progress = 0;               // progress bar position, 0 ... kProgressMaximum
};

enum class RunPhase {
    Idle,        // Calculate, size list and menus enabled; Break disabled
    Running,     // from Calculate until the engine has returned and the pause is over
    Evaluating,  // checking and reporting the digits
};

enum class Verdict { Valid, NotValid, NoResult };

// The checks of every digit after the stopwatch stopped: the digit file against the
// engine's binary result, and that result's last bits against pi's.
struct ProofResult {
    bool passed = true;
    std::string failure;             // the reason, for the error lines; empty when passed
    bool tail_checked = false;
    std::int64_t conversion_us = 0;  // the engine's share included
    std::int64_t tail_us = 0;
};

// The end of one Calculate, for the caller and for batch statistics.
struct RunOutcome {
    Verdict verdict = Verdict::NoResult;
    bool break_requested = false;
    bool digit_file = false;           // the run left a digit file, so its time is reported
    bool timing_doubtful = false;      // the report carries the timing warning
    std::int64_t calc_time_us = 0;     // 0 when the engine never reported its total time
    std::int64_t display_time_us = 0;  // 0 without a digit file
    std::optional<double> score;       // unrounded, thousand (1024) digits per second
    std::string crc;                   // lower-case checksum; empty without a digit file
    std::string error;                 // why there is no result or verdict, when known
    bool product_check_failed = false; // the engine caught a wrong product and wrote no digits
    std::filesystem::path kept_digits; // where the digit file was kept, if asked to
    std::optional<ProofResult> proof;  // empty when the digits were not checked beyond the checksum
    RunReport report;                  // the report as it stands when Calculate returns
};

// The machine computed wrongly: digits that are NOT Valid, or a product that failed
// the engine's check. Any other run without a result is a failure of the
// environment (disk, memory, threads, output).
inline bool ComputedWrongly(const RunOutcome& outcome)
{
    return outcome.verdict == Verdict::NotValid || outcome.product_check_failed;
}

// Implemented by each front end. Every call except Wake() comes from the thread that
// called RunController::Calculate (or Reset), the front end's own thread.
class RunFrontend {
public:
    virtual ~RunFrontend() = default;

    // Shows the whole report: pane, result lines, status time and progress.
    virtual void ShowReport(const RunReport& report) = 0;

    // Shows the report pane of an evaluation as soon as the digits are read, so that
    // putting them on screen counts towards the display time.
    virtual void ShowPane(const std::vector<std::string>& /*pane*/) {}

    // Moves the progress bar only (0 ... kProgressMaximum).
    virtual void ShowProgress(int position) = 0;

    // Enables and disables the controls (and sets the busy cursor) for a phase.
    virtual void SetControls(RunPhase phase, bool break_enabled) = 0;

    // Keeps the front end responsive (dispatches its events) for at most `limit`;
    // may return earlier, in particular after Wake(). The controller loops on it.
    virtual void WaitDispatching(std::chrono::milliseconds limit) = 0;

    // Ends the current or next WaitDispatching early. Called from any thread.
    virtual void Wake() = 0;

    // The header (machine description, priority) is to be composed again: part of
    // every report reset, before the cores line is written.
    virtual void RefreshHeader() {}

    // Called once at the end of the evaluation of a run that left a digit file,
    // after the score line and the timing warning are set (batch statistics and
    // the single-run log hook in here).
    virtual void RunEvaluated(const RunOutcome& /*outcome*/) {}
};

}  // namespace korvex
