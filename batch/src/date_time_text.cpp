/*
 * Converts a system_clock instant to local broken-down time with localtime_r, then prints it as
 * day/month/four-digit year, a dash, and zero-padded hours, minutes and seconds, shifting tm_mon
 * by 1 and tm_year by 1900.
 */
#include "korvex/batch/date_time_text.h"

#include <cstdio>

namespace korvex::batch {

std::string FormatStatusTime(const std::tm& t)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d/%d/%04d - %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::tm LocalTime(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace korvex::batch
