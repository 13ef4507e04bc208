/*
 * Keeps the batch log as separate lines and decides, per log command, whether an empty log blocks
 * that command.
 */
#include "korvex/batch/batch_log.h"

namespace korvex::batch {

bool BatchLog::Empty() const
{
    // A single empty line joins to the empty string, so it counts as empty just like no lines.
    return lines_.empty() || (lines_.size() == 1 && lines_.front().empty());
}

std::string BatchLog::Text() const
{
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // Separators go only between lines: {"a","b"} gives "a\r\nb" with no trailing CR LF.
        if (i > 0) text += "\r\n";
        text += lines_[i];
    }
    return text;
}

std::optional<std::string_view> EmptyLogMessage(LogCommand command, bool log_empty)
{
    if (!log_empty) return std::nullopt;
    switch (command) {
    case LogCommand::Save:
    case LogCommand::ScreenshotToFile:
        return kNothingToSave;
    case LogCommand::Copy:
    case LogCommand::ScreenshotToClipboard:
        return kNothingToCopy;
    }
    // Reached only for a value outside the four enumerators.
    return kNothingToCopy;
}

}  // namespace korvex::batch
