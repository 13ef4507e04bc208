// Shared frame of the reference programs: argument parsing, the two stopwatches
// and the one-line JSON result the bench command reads from their stdout.
#pragma once

#include "instant.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvex::bench::reference {

using korvex::bench::Instant;

// Bits for `digits` decimals plus guard bits, so that every requested digit is right.
inline long PrecisionBits(long digits) { return static_cast<long>(static_cast<double>(digits) * 3.3219280948873623) + 64; }

// A positive decimal integer argument, or -1.
inline long ParseCount(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && value > 0 && value <= 1L << 30) ? value : -1;
}

inline int Usage(const char* program, const char* arguments)
{
    std::fprintf(stderr, "usage: %s %s\n", program, arguments);
    return 2;
}

// Writes `text` to `path` through a temporary name, so no half-written file remains.
inline bool WriteDigits(const std::string& path, const char* text, std::size_t size)
{
    const std::string temp = path + ".part";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(text, 1, size, out) == size;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

inline void PrintResult(long digits, int threads, Instant start, Instant computed, Instant written)
{
    std::printf("{\"digits\":%ld,\"threads\":%d,\"compute_wall\":%.6f,\"compute_cpu\":%.6f,"
                "\"output_wall\":%.6f}\n",
                digits, threads, computed.wall - start.wall, computed.cpu - start.cpu,
                written.wall - computed.wall);
    std::fflush(stdout);
}

}  // namespace korvex::bench::reference
