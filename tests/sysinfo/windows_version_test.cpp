/*
 * Tests TWindowsVersionInfo, built from a WindowsFacts record that holds version-query results and
 * a RegistrySnapshot, together with OsGeneration and WindowsMachineKind. Helpers build NT facts
 * with both queries succeeding and seed registry values that change the composed text: BuildLabEx
 * and CSDBuildNumber set the revision, and WindowsFeatures values select the N and K editions. A
 * table checks the version text and edition of typical systems. Single tests follow the special
 * paths: the plain query alone, both queries failing, the 9x family and the Server 2008 revision
 * threshold.
 */
#include "korvex/sysinfo/windows_version.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace korvex::sysinfo {
namespace {

// Registry keys the tests seed: version details, and the optional Windows features.
constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kFeatures = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\WindowsFeatures";

// Both queries succeed on the NT platform. The caller picks version, build, product type and
// architecture, and every other field keeps its default.
WindowsFacts Nt(std::uint32_t major, std::uint32_t minor, std::uint32_t build, std::uint8_t product_type,
                std::uint16_t architecture = kArchitectureX86)
{
    WindowsFacts facts;
    facts.extended_query_ok = true;
    facts.plain_query_ok = true;
    facts.platform_id = kPlatformWinNT;
    facts.major = major;
    facts.minor = minor;
    facts.build = build;
    facts.product_type = product_type;
    facts.native_architecture = architecture;
    return facts;
}

WindowsFacts XpProfessional()
{
    // Version 5.1 workstation with Service Pack 3 text and major number, expected as plain XP
    // Professional.
    auto facts = Nt(5, 1, 2600, kProductWorkstation);
    facts.csd_version = "Service Pack 3";
    facts.service_pack_major = 3;
    return facts;
}

WindowsFacts XpHomeWithoutMediaPlayer()
{
    auto facts = Nt(5, 1, 2600, kProductWorkstation);
    // This suite mask with Media Player switched off is expected to give "Home Edition N".
    facts.suite_mask = 0x0200;
    facts.registry.Set(kFeatures, "Windows Media Player", RegistryValue::Number(0));
    return facts;
}

// Version 5.2 as a workstation on x64 is expected to read as XP Professional x64 and wvWinXP64,
// with edition weUnknown.
WindowsFacts XpProfessionalX64() { return Nt(5, 2, 3790, kProductWorkstation, kArchitectureX64); }

WindowsFacts VistaUltimateX64()
{
    // Both revision sources are set; the expected text shows product code 1 giving Ultimate.
    auto facts = Nt(6, 0, 6001, kProductWorkstation, kArchitectureX64);
    facts.product_code = 1;
    facts.registry.Set(kCurrentVersion, "CSDBuildNumber", RegistryValue::Text("1616"));
    facts.registry.Set(kCurrentVersion, "BuildLabEx", RegistryValue::Text("6001.18000.amd64fre.longhorn_rtm.080118-1840"));
    return facts;
}

WindowsFacts VistaHomePremiumX86()
{
    auto facts = Nt(6, 0, 6001, kProductWorkstation);
    facts.product_code = 3;
    // The BuildLabEx tag here adds "(SP1 RC1)" to the text and makes IsBeta true.
    facts.registry.Set(kCurrentVersion, "BuildLabEx", RegistryValue::Text("6001.17052.x86fre.longhorn_sp1rc1.071207-1710"));
    return facts;
}

WindowsFacts Windows7HomePremiumX64()
{
    auto facts = Nt(6, 1, 7600, kProductWorkstation, kArchitectureX64);
    facts.product_code = 3;
    facts.registry.Set(kCurrentVersion, "BuildLabEx", RegistryValue::Text("7600.16385.amd64fre.win7_rtm.090713-1255"));
    return facts;
}

WindowsFacts Server2003R2Enterprise()
{
    // A server product with this suite mask and the R2 flag is expected as Server 2003 R2
    // Enterprise.
    auto facts = Nt(5, 2, 3790, kProductServer);
    facts.suite_mask = 0x0002;
    facts.metric_server_r2 = true;
    return facts;
}

// One table row: a display name, a factory that builds fresh facts for the row, the expected text
// and the expected edition.
struct TypicalSystem {
    const char* system;
    WindowsFacts (*facts)();
    const char* text;
    TWinEdition edition;
};

void PrintTo(const TypicalSystem& c, std::ostream* os) { testing::PrintName(c.system, os); }

class TypicalSystemsTest : public ::testing::TestWithParam<TypicalSystem> {};

TEST_P(TypicalSystemsTest, ComposesTheVersionText)
{
    const TWindowsVersionInfo info(GetParam().facts());
    EXPECT_EQ(info.WindowsVersionsString, GetParam().text) << GetParam().system;
    EXPECT_EQ(info.WindowsEdition, GetParam().edition) << GetParam().system;
    EXPECT_EQ(info.PlatformID, TWinType::wtWinNT);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypicalSystemsTest,
    ::testing::Values(
        TypicalSystem{"XP Professional", XpProfessional, "Microsoft Windows XP Professional ",
                      TWinEdition::weWinXPProfessional},
        TypicalSystem{"XP Home N", XpHomeWithoutMediaPlayer, "Microsoft Windows XP Home Edition N ",
                      TWinEdition::weWinXPHomeN},
        TypicalSystem{"XP Professional x64", XpProfessionalX64, "Microsoft Windows XP Professional x64 Edition ",
                      TWinEdition::weUnknown},
        TypicalSystem{"Vista Ultimate x64", VistaUltimateX64, "Windows Vista Ultimate Edition x64 ",
                      TWinEdition::weVistaUltimate},
        TypicalSystem{"Vista Home Premium x86", VistaHomePremiumX86, "Windows Vista Home Premium Edition x86 (SP1 RC1) ",
                      TWinEdition::weVistaHomePremium},
        TypicalSystem{"Windows 7 Home Premium x64", Windows7HomePremiumX64, "Windows 7 Home Premium Edition x64 ",
                      TWinEdition::weWindows7HomePremium},
        TypicalSystem{"Server 2003 R2 Enterprise", Server2003R2Enterprise,
                      "Microsoft Windows Server 2003 R2 Enterprise Edition ", TWinEdition::weEnterprise}));

TEST(WindowsVersionInfo, PropertiesOfTheTypicalSystems)
{
    const TWindowsVersionInfo xp(XpProfessional());
    EXPECT_EQ(xp.WindowsVersion, TWindowsVersions::wvWinXP);
    EXPECT_EQ(xp.MajorVersion, 5);
    EXPECT_EQ(xp.BuildNumber, 2600u);
    EXPECT_EQ(xp.ServicePack, "Service Pack 3");
    EXPECT_EQ(xp.ServicePackMajor, 3);
    // Codename texts carry a trailing space.
    EXPECT_EQ(xp.Codename, "Whistler ");
    EXPECT_EQ(xp.BuildRevision, kUnknownNumber);
    EXPECT_FALSE(xp.IsBeta);
    EXPECT_EQ(xp.ProcessorArchitecture, TProcessorArchitecture::pax86);

    const TWindowsVersionInfo vista(VistaUltimateX64());
    EXPECT_EQ(vista.BuildRevision, 18000u);  // 1616 from CSDBuildNumber + 16384
    EXPECT_FALSE(vista.IsBeta);
    EXPECT_EQ(vista.WindowsVersion, TWindowsVersions::wvWinVista);
    EXPECT_EQ(vista.BuildLabEx, "6001.18000.amd64fre.longhorn_rtm.080118-1840");

    const TWindowsVersionInfo vista_rc(VistaHomePremiumX86());
    EXPECT_EQ(vista_rc.BuildRevision, 17052u);  // from BuildLabEx, taken as it is
    EXPECT_TRUE(vista_rc.IsBeta);

    // Both version codes differ from their base releases: XP at 5.2 on x64, and 2003 with the R2
    // flag.
    EXPECT_EQ(TWindowsVersionInfo(XpProfessionalX64()).WindowsVersion, TWindowsVersions::wvWinXP64);
    EXPECT_EQ(TWindowsVersionInfo(Server2003R2Enterprise()).WindowsVersion, TWindowsVersions::wvWin2003R2);
}

TEST(WindowsVersionInfo, Windows7IsAlwaysBeta)
{
    const TWindowsVersionInfo info(Windows7HomePremiumX64());
    EXPECT_TRUE(info.IsBeta);
    EXPECT_EQ(info.WindowsVersion, TWindowsVersions::wvWindows7);
    EXPECT_EQ(info.Codename, "Seven ");
    // Windows 7 reports as beta whatever its BuildLabEx says; the revision still comes from it.
    EXPECT_EQ(info.BuildRevision, 16385u);
}

// Only the CSDBuildNumber text varies, so the revision is that value plus 16384: 221 gives 16605
// and 222 gives 16606.
WindowsFacts Server60(const char* csd_build)
{
    auto facts = Nt(6, 0, 6001, kProductServer, kArchitectureX64);
    facts.registry.Set(kCurrentVersion, "CSDBuildNumber", RegistryValue::Text(csd_build));
    return facts;
}

TEST(WindowsVersionInfo, Server2008FromRevision16606)
{
    const TWindowsVersionInfo before(Server60("221"));
    EXPECT_EQ(before.BuildRevision, 16605u);
    EXPECT_EQ(before.WindowsVersionsString, "Microsoft Windows Server ");
    EXPECT_EQ(before.WindowsVersion, TWindowsVersions::wvWinLHS);

    // 16606 is the first revision named Server 2008 with code wvWinServer2008; one below stays a
    // plain server with wvWinLHS.
    const TWindowsVersionInfo at(Server60("222"));
    EXPECT_EQ(at.BuildRevision, 16606u);
    EXPECT_EQ(at.WindowsVersionsString, "Microsoft Windows Server 2008 ");
    EXPECT_EQ(at.WindowsVersion, TWindowsVersions::wvWinServer2008);
}

TEST(WindowsVersionInfo, Server2008EditionArchitectureAndBuildTag)
{
    auto facts = Server60("222");
    // Product code 7 adds "Standard Edition"; at revision 16606 the architecture and the "(June
    // 2007 CTP)" tag follow.
    facts.product_code = 7;
    EXPECT_EQ(TWindowsVersionInfo(facts).WindowsVersionsString,
              "Microsoft Windows Server 2008 Standard Edition x64 (June 2007 CTP) ");
    facts.product_code = 17;  // web edition replaces the text from 16606 on
    const TWindowsVersionInfo web(facts);
    EXPECT_EQ(web.WindowsVersionsString, "Microsoft Windows Web Server 2008 x64 (June 2007 CTP) ");
    EXPECT_EQ(web.WindowsEdition, TWinEdition::weWebEdition);
    // At 16605 the web product is appended as "Web Edition" after the plain server text, with no
    // tag.
    facts = Server60("221");
    facts.product_code = 17;
    EXPECT_EQ(TWindowsVersionInfo(facts).WindowsVersionsString, "Microsoft Windows Server Web Edition x64 ");
}

TEST(WindowsVersionInfo, NtWorkstationFromThePlainQuery)
{
    // The extended query fails and product type is 0, so the text comes from the ProductOptions
    // value "WinNT" as Workstation. The presence of the Q246009 hotfix key turns Service Pack 6
    // into 6a.
    WindowsFacts facts = Nt(4, 0, 1381, 0);
    facts.extended_query_ok = false;
    facts.csd_version = "Service Pack 6";
    facts.registry.Set("SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType", RegistryValue::Text("WinNT"));
    facts.registry.AddKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009");
    const TWindowsVersionInfo info(facts);
    EXPECT_EQ(info.WindowsVersionsString, "Microsoft Windows NT Workstation 4.0");
    EXPECT_EQ(info.WindowsEdition, TWinEdition::weWorkstation);
    EXPECT_EQ(info.WindowsVersion, TWindowsVersions::wvWinNT4);
    EXPECT_EQ(info.ServicePack, "Service Pack 6a");
}

TEST(WindowsVersionInfo, NtWorkstationFromTheExtendedQuery)
{
    // Through the extended query the words come in a different order with a trailing space, and no
    // service pack is set.
    const TWindowsVersionInfo info(Nt(4, 0, 1381, kProductWorkstation));
    EXPECT_EQ(info.WindowsVersionsString, "Microsoft Windows NT 4.0 Workstation ");
    EXPECT_EQ(info.Codename, "Cairo ");
    EXPECT_EQ(info.ServicePack, "");
}

TEST(WindowsVersionInfo, BothQueriesFailing)
{
    // Default facts: both queries are false. The text is the pinned error message, small numbers
    // are 255 and build numbers are kUnknownNumber.
    WindowsFacts facts;
    const TWindowsVersionInfo info(facts);
    EXPECT_EQ(info.WindowsVersionsString, "Fehler bei der Ermittlung der Windows-Version");
    EXPECT_EQ(info.MajorVersion, 255);
    EXPECT_EQ(info.MinorVersion, 255);
    EXPECT_EQ(info.BuildNumber, kUnknownNumber);
    EXPECT_EQ(info.BuildRevision, kUnknownNumber);
    EXPECT_EQ(info.ServicePackMajor, 255);
    EXPECT_EQ(info.PlatformID, TWinType::wtUnknown);
}

TEST(WindowsVersionInfo, NineXFamilyByServicePackCharacter)
{
    WindowsFacts facts;
    facts.plain_query_ok = true;
    facts.platform_id = kPlatformWin9x;
    facts.major = 4;
    facts.minor = 10;
    // Only the low 16 bits become BuildNumber, 2222; " A " as service pack text marks the SE
    // release.
    facts.build = (4u << 24) | (10u << 16) | 2222u;  // the high word carries the version
    facts.csd_version = " A ";
    const TWindowsVersionInfo se(facts);
    EXPECT_EQ(se.WindowsVersionsString, "Microsoft Windows 98 SE ");
    EXPECT_EQ(se.BuildNumber, 2222u);
    EXPECT_EQ(se.WindowsVersion, TWindowsVersions::wvWin98SE);

    facts.minor = 0;
    facts.build = 1111;
    // " B" gives "B OSR2" and is not beta; build 347 with no service pack text gives the beta
    // text.
    facts.csd_version = " B";
    const TWindowsVersionInfo osr2(facts);
    EXPECT_EQ(osr2.WindowsVersionsString, "Microsoft Windows 95 B OSR2 ");
    EXPECT_FALSE(osr2.IsBeta);
    facts.build = 347;
    facts.csd_version = "";
    EXPECT_EQ(TWindowsVersionInfo(facts).WindowsVersionsString, "Microsoft Windows 95 Beta 3 März 1995 ");
}

TEST(WindowsVersionInfo, XpKoreanAndFundamentalsEditions)
{
    auto facts = XpProfessional();
    // Messenger switched off gives the K text; Media Player switched off as well gives the KN
    // edition. Fundamentals Installed set to 1 replaces the whole text.
    facts.registry.Set(kFeatures, "Windows Messenger", RegistryValue::Number(0));
    EXPECT_EQ(TWindowsVersionInfo(facts).WindowsVersionsString, "Microsoft Windows XP Professional K ");
    facts.registry.Set(kFeatures, "Windows Media Player", RegistryValue::Number(0));
    EXPECT_EQ(TWindowsVersionInfo(facts).WindowsEdition, TWinEdition::weWinXPProfessionalKN);
    facts = XpProfessional();
    facts.registry.Set("SYSTEM\\WPA\\Fundamentals", "Installed", RegistryValue::Number(1));
    EXPECT_EQ(TWindowsVersionInfo(facts).WindowsVersionsString, "Windows Fundamentals for Legacy PCs ");
}

TEST(WindowsVersionInfo, CsdBuildNumberCountsOnlyAsText)
{
    auto facts = VistaUltimateX64();
    // A numeric CSDBuildNumber is ignored and BuildLabEx's 18000 is kept; an expandable string
    // counts: 1617 + 16384 = 18001.
    facts.registry.Set(kCurrentVersion, "CSDBuildNumber", RegistryValue::Number(1616));
    EXPECT_EQ(TWindowsVersionInfo(facts).BuildRevision, 18000u);  // BuildLabEx's 18000, not 1616 + 16384
    facts.registry.Set(kCurrentVersion, "CSDBuildNumber", RegistryValue::Expandable("1617"));
    EXPECT_EQ(TWindowsVersionInfo(facts).BuildRevision, 18001u);
}

struct GenerationCase {
    std::uint32_t platform;
    std::uint32_t major;
    std::uint32_t minor;
    const char* csd;
    int code;
};

// The case name joins platform, major, minor and service pack text.
void PrintTo(const GenerationCase& c, std::ostream* os) { testing::PrintName(std::to_string(c.platform) + "_" + std::to_string(c.major) + "_" + std::to_string(c.minor) + c.csd, os); }

class OsGenerationTest : public ::testing::TestWithParam<GenerationCase> {};

TEST_P(OsGenerationTest, CodeByPlatformAndVersion)
{
    WindowsFacts facts;
    facts.plain_query_ok = true;
    facts.platform_id = GetParam().platform;
    facts.major = GetParam().major;
    facts.minor = GetParam().minor;
    facts.csd_version = GetParam().csd;
    EXPECT_EQ(OsGeneration(facts), GetParam().code);
    // With the plain query failing the code is 0 whatever the version.
    facts.plain_query_ok = false;
    EXPECT_EQ(OsGeneration(facts), 0);
}

// Pinned codes: 95 is 1, 98 is 2, 98 SE is 3, NT 3.51 and 4.0 are 4, Me (4.90) is 5, 2000 is 6, XP
// is 7 and 6.1 is 8; 5.2, 10.0 and Win32s give 0.
INSTANTIATE_TEST_SUITE_P(
    Table, OsGenerationTest,
    ::testing::Values(GenerationCase{kPlatformWin9x, 4, 0, "", 1}, GenerationCase{kPlatformWin9x, 4, 10, " A ", 3},
                      GenerationCase{kPlatformWin9x, 4, 10, "", 2}, GenerationCase{kPlatformWin9x, 4, 90, "", 5},
                      GenerationCase{kPlatformWinNT, 3, 51, "", 4}, GenerationCase{kPlatformWinNT, 4, 0, "", 4},
                      GenerationCase{kPlatformWinNT, 5, 0, "", 6}, GenerationCase{kPlatformWinNT, 5, 1, "", 7},
                      GenerationCase{kPlatformWinNT, 6, 1, "", 8}, GenerationCase{kPlatformWinNT, 5, 2, "", 0},
                      GenerationCase{kPlatformWinNT, 10, 0, "", 0}, GenerationCase{kPlatformWin32s, 3, 1, "", 0}));

TEST(WindowsMachineKind, BatterySectionInAnyCase)
{
    // Subkeys of this class key are searched. An empty registry and an unrelated InfSection give
    // Desktop, while a battery section under 0001 gives Portable, so more than the first subkey is
    // read.
    const std::string battery = "SYSTEM\\CurrentControlSet\\Control\\Class\\{72631E54-78A4-11D0-BCF7-00AA00B7B32A}\\";
    RegistrySnapshot registry;
    EXPECT_EQ(WindowsMachineKind(registry), "Desktop");
    registry.Set(battery + "0000", "InfSection", RegistryValue::Text("NO_DRV"));
    EXPECT_EQ(WindowsMachineKind(registry), "Desktop");
    registry.Set(battery + "0001", "InfSection", RegistryValue::Text("CmBatt_Inst"));
    EXPECT_EQ(WindowsMachineKind(registry), "Portable");
}

}  // namespace
}  // namespace korvex::sysinfo
