// The evaluation of a finished run: the digits into the pane, the time, checksum,
// verdict and score lines, or the error block when the run left no digit file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "korvex/digit_sizes.h"
#include "korvex/run_frontend.h"
#include "korvex_engine.h"

namespace korvex {

struct FinishedRun {
    DigitSize size;
    std::string cores;                      // as the report shows it
    std::filesystem::path digit_file;
    std::int64_t calc_time_us = 0;
    std::function<std::int64_t()> read_display_time;  // the display stopwatch
    std::string failure;                    // why the engine did not run, if it did not
    // Where the digit file goes once checked (a kept copy); empty: it is deleted.
    std::filesystem::path hold_digits_at;
    // Puts the digit pane on screen while the display stopwatch runs; may be empty.
    std::function<void(const std::vector<std::string>&)> show_pane;
    // The engine's values for the digit proof; empty: only the checksum is read.
    std::optional<calcpi_proof> proof_values;
    bool prove_tail = false;  // the tail check at any cost; else where it is cheap
    int threads = 1;          // for the tail check
};

// The pane for a digit file: the file's text, or the reference text in place of a
// raw (".RAW") file, with the first row of its layout removed.
std::vector<std::string> DigitPane(const std::filesystem::path& digit_file);

// Writes the report of the run into `report` and returns the outcome. Removes (or
// moves to hold_digits_at) the digit file; other files are the caller's.
RunOutcome EvaluateRun(const FinishedRun& run, RunReport& report);

}  // namespace korvex
