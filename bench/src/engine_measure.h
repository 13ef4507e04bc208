// The child side of an engine measurement: one calcpi run in this process, timed
// from the engine's own texts, its digit file checked and removed, the result
// printed as one JSON line on stdout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvex::bench {

struct EngineRequest {
    std::string label;  // size label, e.g. "1M"
    std::int32_t digits = 0;
    std::int32_t cores = 1;
    std::filesystem::path directory;  // where the digit file is written
};

// Exit status 0 when the run completed (whatever its verdict), 1 when it did not.
int MeasureEngine(const EngineRequest& request);

// The child's command line, `--measure --label L --digits D --cores C --dir DIR`:
// MeasureEngine's status, or 2 for arguments it cannot take.  The bench runs it as
// korvex-bench-measure, a program without the bench's drawing libraries, so the
// child's peak memory is the engine's and little else.
int MeasureCommand(int argc, char** argv);

}  // namespace korvex::bench
