/*
 * Loads an engine shared library and resolves its calculation, proof and stop entries; only the
 * calculation entry is required, and the proof and stop entries may stay null. Calculate does
 * nothing and ProofValues returns nothing when their entry is missing. Unload clears every entry
 * before closing the library, so no call made after it reaches unmapped code through a stale
 * pointer.
 */
#include "korvex/engine_library.h"

namespace korvex {

namespace {

// The OpenMP runtime keeps its pool threads after calcpi returns; it must never be
// unloaded together with an engine copy, or those threads would run unmapped code.
constexpr const char* kOpenMpRuntime = "libgomp.so.1";

}  // namespace

EngineLibrary EngineLibrary::Load(const std::filesystem::path& path)
{
    // Pinned before the engine is opened, so the runtime the engine brings in is already held and
    // stays loaded when Unload closes the engine.
    platform::PinLibrary(kOpenMpRuntime);
    EngineLibrary engine;
    try {
        engine.library_ = platform::SharedLibrary::Open(path);
    } catch (const platform::LibraryError& e) {
        // Rethrown with a prefix so the message says it was the engine that failed to load.
        throw platform::LibraryError(std::string("Cannot load the engine: ") + e.what());
    }
    engine.calcpi_ = reinterpret_cast<calcpi_function>(engine.library_.Symbol(KORVEX_CALCPI_SYMBOL));
    if (engine.calcpi_ == nullptr)
        throw platform::LibraryError("Cannot load the engine: it has no entry \"" KORVEX_CALCPI_SYMBOL "\"");
    engine.proof_ = reinterpret_cast<calcpi_proof_function>(engine.library_.Symbol(KORVEX_PROOF_SYMBOL));
    engine.stop_ = reinterpret_cast<calcpi_stop_function>(engine.library_.Symbol(KORVEX_CALCPI_STOP_SYMBOL));
    return engine;
}

void EngineLibrary::Calculate(std::int32_t digits, const std::filesystem::path& path, std::int32_t cores,
                              progress_callback callback) const
{
    if (calcpi_ != nullptr) calcpi_(digits, path.c_str(), cores, callback);
}

std::optional<calcpi_proof> EngineLibrary::ProofValues() const
{
    if (proof_ == nullptr) return std::nullopt;
    calcpi_proof values{};
    proof_(&values);
    // A zero form is taken as the engine having no proof values, the same as a missing proof
    // entry.
    if (values.form == 0) return std::nullopt;
    return values;
}

void EngineLibrary::Unload() noexcept
{
    calcpi_ = nullptr;
    proof_ = nullptr;
    stop_ = nullptr;
    library_.Close();
}

}  // namespace korvex
