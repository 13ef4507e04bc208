#include "korvex/batch/batch_log.h"

#include <gtest/gtest.h>

#include "korvex/batch/date_time_text.h"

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
        EXPECT_EQ(EmptyLogMessage(c.command, true), c.message);
        EXPECT_EQ(EmptyLogMessage(c.command, false), std::nullopt);
    }
}

TEST(DateTimeText, DayAndMonthWithoutLeadingZeros)
{
    std::tm t{};
    t.tm_year = 127;
    t.tm_mon = 4;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(FormatStatusTime(t), "3/5/2027 - 09:05:07");
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 11;
    t.tm_hour = 23;
    t.tm_min = 10;
    t.tm_sec = 0;
    EXPECT_EQ(FormatStatusTime(t), "11/12/2026 - 23:10:00");
}

}  // namespace
}  // namespace korvex::batch
