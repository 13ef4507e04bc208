/*
 * Names screenshots after the time of day: ShotTimeStamp packs a time into five characters,
 * ProposedShotName puts "Korvex2_" in front of it, and WithJpgExtension adds ".jpg" to a path
 * without an extension.
 */
#include "korvex/share/shot_names.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace korvex::share {
namespace {

constexpr std::string_view kHourDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string TwoDigits(int value)
{
    return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string ShotTimeStamp(int hour, int minute, int second)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        throw std::out_of_range("time of day out of range");
    // The hour becomes one character, '0'-'9' then 'a'-'n'; 14:05:09 gives "e0509".
    return kHourDigits[static_cast<std::size_t>(hour)] + TwoDigits(minute) + TwoDigits(second);
}

std::string ProposedShotName(int hour, int minute, int second)
{
    return "Korvex2_" + ShotTimeStamp(hour, minute, second);
}

std::string WithJpgExtension(const std::string& path)
{
    if (std::filesystem::path(path).has_extension()) return path;
    return path + ".jpg";
}

}  // namespace korvex::share
