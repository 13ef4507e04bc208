// Date-and-time texts of batch mode.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace korvex::batch {

// "d/m/yyyy - hh:mm:ss": day and month without leading zeros, 24-hour clock.
std::string FormatStatusTime(const std::tm& local_time);

// The local time of `when` (thread-safe).
std::tm LocalTime(std::chrono::system_clock::time_point when);

}  // namespace korvex::batch
