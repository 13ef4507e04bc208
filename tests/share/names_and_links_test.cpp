/*
 * Table-driven checks of shot names and web addresses. ProposedShotName builds a fixed prefix, one
 * character for the hour and two digits each for minutes and seconds. ShotTimeStamp refuses
 * impossible times, and WithJpgExtension adds an extension only when the last path part has none.
 * ComparisonPagePath maps a core-count text to a page or to nothing, and WebPageUrl joins a host
 * and a path under http. UsableWebHost and UsableSivSite fall back to defaults for anything
 * outside their accepted form.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "korvex/share/shot_names.h"
#include "korvex/share/web_links.h"

namespace korvex::share {
namespace {

struct StampCase {
    int h, m, s;
    const char* name;
};

class ProposedName : public ::testing::TestWithParam<StampCase> {};

TEST_P(ProposedName, EncodesHourAsOneCharacter)
{
    const auto& c = GetParam();
    EXPECT_EQ(ProposedShotName(c.h, c.m, c.s), c.name);
}

// Hours 0 to 9 are digits; from 10 on they continue as letters: 10 is a, 14 is e, 23 is n.
INSTANTIATE_TEST_SUITE_P(TimesOfDay, ProposedName,
                         ::testing::Values(StampCase{0, 0, 0, "Korvex2_00000"},
                                           StampCase{10, 7, 3, "Korvex2_a0703"},
                                           StampCase{14, 5, 9, "Korvex2_e0509"},
                                           StampCase{9, 59, 0, "Korvex2_95900"},
                                           StampCase{23, 59, 59, "Korvex2_n5959"}));

TEST(ShotTimeStamp, RejectsImpossibleTimes)
{
    // Hour 24, minute 60 and a negative hour each throw out_of_range.
    EXPECT_THROW(ShotTimeStamp(24, 0, 0), std::out_of_range);
    EXPECT_THROW(ShotTimeStamp(0, 60, 0), std::out_of_range);
    EXPECT_THROW(ShotTimeStamp(-1, 0, 0), std::out_of_range);
}

TEST(WithJpgExtension, AddsTheExtensionOnlyWhenMissing)
{
    EXPECT_EQ(WithJpgExtension("/home/u/Korvex2_a0703"), "/home/u/Korvex2_a0703.jpg");
    EXPECT_EQ(WithJpgExtension("/home/u/shot.jpg"), "/home/u/shot.jpg");
    // A .JPEG extension in any case counts, so .jpg is not added.
    EXPECT_EQ(WithJpgExtension("/home/u/shot.JPEG"), "/home/u/shot.JPEG");
    // A dot in a folder name is not an extension.
    EXPECT_EQ(WithJpgExtension("/home/my.dir/shot"), "/home/my.dir/shot.jpg");
}

struct PageCase {
    const char* cores;
    const char* url;  // empty: no page
};

class ComparisonPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(ComparisonPage, ByCoreCount)
{
    const auto& c = GetParam();
    const auto path = ComparisonPagePath(c.cores);
    if (std::string(c.url).empty()) {
        EXPECT_FALSE(path.has_value());
    } else {
        ASSERT_TRUE(path.has_value());
        // The page path is joined to the host under http.
        EXPECT_EQ(WebPageUrl("host.example.org", *path), c.url);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cores, ComparisonPage,
    ::testing::Values(
        PageCase{"2", "http://host.example.org/pages/result-browser/top10---tandor--/dualcore.php"},
        PageCase{"3", "http://host.example.org/pages/result-browser/top10---tandor--/tripplecore.php"},
        PageCase{"4", "http://host.example.org/pages/result-browser/top10---tandor--/quadcore.php"},
        PageCase{"8", "http://host.example.org/pages/result-browser/top10---tandor--/8core.php"},
        PageCase{"6", ""}, PageCase{"12", ""}, PageCase{" 4", ""}, PageCase{"(error)", ""}));

TEST(WebLinks, FaqAndFeedbackAddresses)
{
    EXPECT_EQ(WebPageUrl(kDefaultWebHost, kFaqPath), "http://korvex2.example.org/pages/faq.php");
    EXPECT_EQ(WebPageUrl(kDefaultWebHost, kFeedbackPath), "http://korvex2.example.org/pages/contact.php");
}

TEST(WebLinks, ComparisonsCaptionNamesTheCoreCount)
{
    // The core-count text is placed verbatim in the caption.
    EXPECT_EQ(ComparisonsCaption("4"), "... with online \"Tandor (4core)\" results");
    EXPECT_EQ(ComparisonsCaption("12"), "... with online \"Tandor (12core)\" results");
}

TEST(WebLinks, OnlyPlainHostNamesAreUsed)
{
    EXPECT_EQ(UsableWebHost("bench.example.org"), "bench.example.org");
    // Ports from 1 to 65535 are kept.
    EXPECT_EQ(UsableWebHost("localhost:8080"), "localhost:8080");
    EXPECT_EQ(UsableWebHost("localhost:1"), "localhost:1");
    EXPECT_EQ(UsableWebHost("localhost:65535"), "localhost:65535");
    // Replaced by the default: empty text, path or query characters, spaces, an empty port, port 0
    // even when padded, ports above 65535, a leading hyphen, a user part, or two ports.
    for (const char* bad : {"", "evil.example.org/x?", "a b", "host:", "host:123456", "-x.org",
                            "user@host", "host:80:81", "evil.example:99999", "host:65536", "host:0", "host:00000"})
        EXPECT_EQ(UsableWebHost(bad), kDefaultWebHost) << bad;
}

TEST(WebLinks, TheSivSiteMustBeAWebAddressWithAPlainHost)
{
    // http or https with a plain host, an optional port, a path and a query is returned unchanged.
    for (const char* good : {"http://siv.example.org/", "https://www.example.com", "http://localhost:8080/siv/x.php?a=1"})
        EXPECT_EQ(UsableSivSite(good), good);
    // Other schemes, an empty host, a user part, spaces, a bad port, a missing colon or a leading
    // space all give the default.
    for (const char* bad : {"", "file:///etc/passwd", "javascript:alert(1)", "ssh://host/", "x-handler://run",
                            "http://", "http:///etc", "http://user@host/", "http://a b/", "https://-x.org/",
                            "HTTP//host", "http://host:123456/", "http://host/a b", " http://host/"})
        EXPECT_EQ(UsableSivSite(bad), kDefaultSivSite) << bad;
}

}  // namespace
}  // namespace korvex::share
