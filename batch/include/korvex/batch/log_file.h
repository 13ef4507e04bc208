// The saved batch log: Windows-1252 text with CR LF line ends, written whole or not at all.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::batch {

// UTF-8 to Windows-1252; characters the code page lacks and malformed bytes become "?".
std::string ToWindows1252(std::string_view utf8);

// Every line in Windows-1252, each followed by CR LF.
std::string EncodeLogFile(const std::vector<std::string>& lines);

// Writes the log file through a temporary file in the same folder and a rename,
// so the target is either the complete new file or left as it was.  Throws
// std::system_error naming the path when the file cannot be written.
void WriteLogFile(const std::filesystem::path& path, const std::vector<std::string>& lines);

// "Korvex² Multi (batch) " + M-D-YY HH-MM-SS (UTF-8, no extension).
std::string ProposedLogFileName(const std::tm& local_time);

}  // namespace korvex::batch
