#include "korvex/platform/memory.h"

#include <gtest/gtest.h>

namespace korvex::platform {
namespace {

TEST(MemoryTest, ParsesMemAvailable)
{
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        {"MemTotal:       24684004 kB\nMemFree:        24389356 kB\nMemAvailable:   24359588 kB\n",
         24359588ull * 1024},
        {"MemAvailable: 1 kB", 1024},
        {"MemTotal:       24684004 kB\nMemFree:        24389356 kB\n", std::nullopt},
        {"XMemAvailable:   5 kB\n", std::nullopt},
        {"MemAvailable:   kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMemAvailable(c.text), c.bytes) << c.text;
}

TEST(MemoryTest, AvailableIsPositiveAndNotAboveInstalled)
{
    const auto available = AvailableMemoryBytes();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
    EXPECT_LE(*available, TotalMemoryBytes());
}

}  // namespace
}  // namespace korvex::platform
