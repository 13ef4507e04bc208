// Names proposed for saved screenshots.
#pragma once

#include <string>

namespace korvex::share {

// Five characters: the hour as one of "0".."9","a".."n", then minutes and seconds
// with two digits each. 14:05:09 gives "e0509".
std::string ShotTimeStamp(int hour, int minute, int second);

// "Korvex2_" followed by the time stamp.
std::string ProposedShotName(int hour, int minute, int second);

// The chosen file name, with ".jpg" appended when the name has no extension.
std::string WithJpgExtension(const std::string& path);

}  // namespace korvex::share
