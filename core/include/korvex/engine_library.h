// A loaded copy of the engine library and its one entry, calcpi.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "korvex/platform/shared_library.h"
#include "korvex_engine.h"

namespace korvex {

class EngineLibrary {
public:
    EngineLibrary() = default;

    // Loads the copy at `path` and finds calcpi. Throws platform::LibraryError with
    // a message for the user ("Cannot load the engine: ...").
    static EngineLibrary Load(const std::filesystem::path& path);

    bool IsLoaded() const { return calcpi_ != nullptr; }
    // Blocks until the engine is done; `path` receives the digits.
    void Calculate(std::int32_t digits, const std::filesystem::path& path, std::int32_t cores,
                   progress_callback callback) const;
    // The values the last run formed for the digit proof; empty when the engine
    // hands out none or its last run wrote no file.
    std::optional<calcpi_proof> ProofValues() const;
    // Asks the running Calculate to stop at once; a copy without the entry for it
    // is stopped only through the callback's answer.
    calcpi_stop_function StopFunction() const { return stop_; }
    void Unload() noexcept;

private:
    platform::SharedLibrary library_;
    calcpi_function calcpi_ = nullptr;
    calcpi_proof_function proof_ = nullptr;
    calcpi_stop_function stop_ = nullptr;
};

}  // namespace korvex
