/*
 * Checks how BatchLog joins its lines into text, and which message a save or copy command shows
 * when the log is empty.
 */
#include "korvex/batch/batch_log.h"

#include <gtest/gtest.h>


namespace korvex::batch {
namespace {

TEST(BatchLog, TextJoinsLinesWithCrLf)
{
    BatchLog log;
    EXPECT_TRUE(log.Empty());
    log.Append("a");
    log.Append("b");
    EXPECT_FALSE(log.Empty());
    EXPECT_EQ(log.Text(), "a\r\nb");
    log.Clear();
    EXPECT_TRUE(log.Empty());
    // After Clear, one empty line still leaves the log empty, but a second makes it non-empty,
    // matching two empty lines joined by CR LF.
    log.Append("");
    EXPECT_TRUE(log.Empty());
    log.Append("");
    EXPECT_FALSE(log.Empty());
}

TEST(BatchLog, EmptyLogMessages)
{
    struct Case {
        LogCommand command;
        std::string_view message;
    };
    for (const auto& c : {Case{LogCommand::Save, "\r  Nothing to save!  "},
                          Case{LogCommand::ScreenshotToFile, "\r  Nothing to save!  "},
                          Case{LogCommand::Copy, "\r  Nothing to copy!  "},
                          Case{LogCommand::ScreenshotToClipboard, "\r  Nothing to copy!  "}}) {
        // Screenshot commands share the message of their save or copy counterpart, and with the
        // second argument false no message is returned.
        EXPECT_EQ(EmptyLogMessage(c.command, true), c.message);
        EXPECT_EQ(EmptyLogMessage(c.command, false), std::nullopt);
    }
}

}  // namespace
}  // namespace korvex::batch
