// The batch log as lines, and the empty-log messages of the log commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/report_text.h"

namespace korvex::batch {

class BatchLog {
public:
    void Append(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }
    // The log's text is the empty string.
    bool Empty() const;
    // The lines separated by CR LF, as the clipboard receives them.
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

enum class LogCommand { Save, Copy, ScreenshotToClipboard, ScreenshotToFile };

inline constexpr std::string_view kNothingToCopy = "\r  Nothing to copy!  ";

// The message a command shows instead of acting on an empty log; nullopt when
// the command may go ahead.
std::optional<std::string_view> EmptyLogMessage(LogCommand command, bool log_empty);

}  // namespace korvex::batch
