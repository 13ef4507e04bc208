/*
 * Composes a Windows name, version and edition enums, build revision and beta flag from a
 * WindowsFacts record. TWindowsVersionInfo's constructor runs one Composer. Composer copies the
 * basic numbers and branches on platform and major.minor into family methods. These set a base
 * name with Replace and add edition, architecture and build tags with Append, so later steps
 * extend or overwrite earlier text. Editions come from product-code tables on 6.x, and otherwise
 * from the suite mask or the ProductOptions value. RegistrySnapshot lowercases key and value
 * names, so lookups ignore case.
 */
#include "korvex/sysinfo/windows_version.h"

#include "korvex/text.h"

#include <charconv>

namespace korvex::sysinfo {

namespace {

using V = TWindowsVersions;
using E = TWinEdition;
using A = TProcessorArchitecture;

constexpr std::string_view kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::string_view kFeaturesKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\WindowsFeatures";
constexpr std::string_view kMediaCenterKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Media Center";
constexpr std::string_view kFundamentalsKey = "SYSTEM\\WPA\\Fundamentals";
constexpr std::string_view kProductOptionsKey = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr std::string_view kHotfixKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009";
constexpr std::string_view kBatteryClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{72631E54-78A4-11D0-BCF7-00AA00B7B32A}\\";
constexpr std::size_t kMaxProductTypeBytes = 80;
constexpr std::size_t kMaxServicePackLength = 128;

constexpr std::uint16_t kSuiteEnterprise = 0x0002;
constexpr std::uint16_t kSuiteEmbedded = 0x0040;
constexpr std::uint16_t kSuiteDatacenter = 0x0080;
constexpr std::uint16_t kSuitePersonal = 0x0200;
constexpr std::uint16_t kSuiteBlade = 0x0400;
constexpr std::uint16_t kSuiteHomeServer = 0x8000;

// Accepts only a text made entirely of decimal digits that fits 32 bits; empty text, a sign,
// trailing characters or overflow give nullopt.
std::optional<std::uint32_t> ReadUnsigned(std::string_view text)
{
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Architecture codes without a case map to paUnknown.
TProcessorArchitecture ArchitectureFromCode(std::uint16_t code)
{
    switch (code) {
    case kArchitectureX86: return A::pax86;
    case kArchitectureAlpha: return A::paAlpha;
    case kArchitectureIA64: return A::paIA64;
    case kArchitectureX64: return A::pax64;
    default: return A::paUnknown;
    }
}

bool InRange(std::uint32_t value, std::uint32_t low, std::uint32_t high) { return value >= low && value <= high; }

// One product code with the text appended to a 6.x client name and the edition chosen for 6.0 and
// for 6.1.
struct ClientWord {
    std::uint32_t code;
    std::string_view word;
    E vista;
    E windows7;
};

constexpr ClientWord kClientWords[] = {
    {1, "Ultimate Edition ", E::weVistaUltimate, E::weWindows7Ultimate},
    {2, "Home Basic Edition ", E::weVistaHomeBasic, E::weWindows7HomeBasic},
    {3, "Home Premium Edition ", E::weVistaHomePremium, E::weWindows7HomePremium},
    {4, "Enterprise Edition ", E::weVistaEnterprise, E::weWindows7Enterprise},
    {5, "Home Basic N Edition ", E::weVistaHomeBasicN, E::weWindows7HomeBasicN},
    {6, "Business Edition ", E::weVistaBusiness, E::weWindows7Business},
    {11, "Starter Edition ", E::weVistaStarter, E::weWindows7Starter},
    {16, "Business N Edition ", E::weVistaBusinessN, E::weWindows7BusinessN},
};

// Append adds the word to the base name, Replace makes it the whole name, and Web depends on the
// revision, as decided in ServerEdition.
enum class ServerWordKind { Append, Replace, Web };

struct ServerWord {
    std::uint32_t code;
    ServerWordKind kind;
    std::string_view word;
    E edition;
    bool core;
};

constexpr ServerWord kServerWords[] = {
    {7, ServerWordKind::Append, "Standard Edition ", E::weStandard, false},
    {8, ServerWordKind::Append, "Datacenter Edition ", E::weDataCenter, false},
    {9, ServerWordKind::Append, "Small Business Server ", E::weSBS, false},
    {10, ServerWordKind::Append, "Enterprise Edition ", E::weEnterprise, false},
    {12, ServerWordKind::Append, "Core Datacenter Edition ", E::weDataCenterCore, true},
    {13, ServerWordKind::Append, "Core Standard Edition ", E::weStandardCore, true},
    {14, ServerWordKind::Append, "Core Enterprise Edition ", E::weEnterpriseCore, true},
    {15, ServerWordKind::Append, "Itanium Enterprise Edition ", E::weEnterprise, false},
    {17, ServerWordKind::Web, "Microsoft Windows Web Server 2008 ", E::weWebEdition, false},
    {18, ServerWordKind::Append, "HPC Edition ", E::weClusterEdition, false},
    {20, ServerWordKind::Append, "Storage Express Edition ", E::weStorageExpress, false},
    {21, ServerWordKind::Append, "Storage Standard Edition ", E::weStorageStandard, false},
    {22, ServerWordKind::Append, "Storage Workgroup Edition ", E::weStorageWorkgroup, false},
    {23, ServerWordKind::Append, "Storage Enterprise Edition ", E::weStorageEnterprise, false},
    {24, ServerWordKind::Append, "Server for Small Business Edition ", E::weServerForSBE, false},
    {25, ServerWordKind::Append, "Small Business Server Premium Edition ", E::weSBSPremEdit, false},
    {29, ServerWordKind::Web, "Microsoft Windows Core Web Server 2008 ", E::weWebEdition, true},
    {30, ServerWordKind::Replace, "Windows Essential Business Server - Management Server", E::weEBSManagement, false},
    {31, ServerWordKind::Replace, "Windows Essential Business Server - Security Server", E::weEBSSecurity, false},
    {32, ServerWordKind::Replace, "Windows Essential Business Server - Messaging Server", E::weEBSMessaging, false},
    {36, ServerWordKind::Append, "Standard Edition without Hyper-V ", E::weStandard_V, false},
    {37, ServerWordKind::Append, "Datacenter Edition without Hyper-V ", E::weDataCenter_V, false},
    {38, ServerWordKind::Append, "Enterprise Edition without Hyper-V ", E::weEnterprise_V, false},
    {39, ServerWordKind::Append, "Core Datacenter Edition without Hyper-V ", E::weDataCenterCore_V, true},
    {40, ServerWordKind::Append, "Core Standard Edition without Hyper-V ", E::weStandardCore_V, true},
    {41, ServerWordKind::Append, "Core Enterprise Edition without Hyper-V ", E::weEnterpriseCore_V, true},
    {42, ServerWordKind::Append, "Hyper-V Edition ", E::weHyperV, false},
};

// Tag text appended for an exact build number, one for clients and one for servers; an empty text
// adds nothing.
struct BuildTag {
    std::uint32_t build;
    std::string_view vista;
    std::string_view server;
};

constexpr BuildTag kBuildTags[] = {
    {5112, "(Beta 1) ", "(Beta 1) "},
    {5219, "(Sep 2005 CTP) ", "(Sep 2005 CTP) "},
    {5231, "(Oct 2005 CTP) ", "(Oct 2005 CTP) "},
    {5259, "(Nov 2005 TAP Preview)  ", "(Nov 2005 TAP Preview) "},
    {5270, "(Dez 2005 CTP) ", "(Dez 2005 CTP) "},
    {5308, "(Feb 2006 CTP) ", "(Feb 2006 CTP) "},
    {5342, "(March 2006 TAP Release) ", ""},
    {5365, "(Beta 2 Preview) ", ""},
    {5381, "(Beta 2 Preview) ", ""},
    {5384, "(Beta 2) ", "(Beta 2) "},
    {5456, "(Post-Beta 2) ", ""},
    {5465, "(Beta 2 June Refresh) ", ""},
    {5472, "(Beta 2 July Refresh) ", ""},
    {5536, "(pre RC 1) ", ""},
    {5552, "(pre RC 1) ", ""},
    {5600, "(RC 1) ", "(Aug 2006 CTP) "},
    {5728, "(RC 1) ", "(Sep 2006 CTP) "},
    {5744, "(RC 2) ", "(Oct 2006 CTP) "},
    {5840, "(pre RTM) ", ""},
};

struct RevisionTag {
    std::uint32_t revision;
    std::string_view tag;
};

// Tags keyed by exact build revision, used only for build 6001.
constexpr RevisionTag kVistaSp1Tags[] = {
    {16549, "(pre SP1 Beta) "}, {16633, "(pre SP1 Beta) "},    {16659, "(SP1 Beta) "},
    {17036, "(SP1 RC1 preview) "}, {17042, "(SP1 RC1 preview) "}, {17052, "(SP1 RC1) "},
    {17128, "(SP1 RC1 Refresh) "},
};

constexpr RevisionTag kServer6001Tags[] = {
    {16406, "(Dez 2006 CTP) "}, {16461, "(Feb 2007 CTP) "}, {16497, "(April 2007 CTP) "},
    {16510, "(Beta 3) "},       {16606, "(June 2007 CTP) "}, {16648, "(pre RC0) "},
    {16659, "(RC0) "},          {17042, "(Nov CTP - RC1) "}, {17051, "(RC1) "},
};

// Returns the tag for an exact revision match, or an empty view that appends nothing.
template <std::size_t N>
std::string_view FindRevisionTag(const RevisionTag (&tags)[N], std::uint32_t revision)
{
    for (const auto& tag : tags)
        if (tag.revision == revision) return tag.tag;
    return {};
}

// Holds references to the facts and to the info it fills, so both must outlive Run.
class Composer {
public:
    Composer(const WindowsFacts& facts, TWindowsVersionInfo& info) : facts_(facts), info_(info) {}

    void Run()
    {
        // With neither query answered, the name is kVersionQueryFailed and every other field keeps
        // its declared default.
        if (!facts_.extended_query_ok && !facts_.plain_query_ok) {
            info_.WindowsVersionsString = kVersionQueryFailed;
            return;
        }
        ReadBasics();
        // A platform id outside the three known values leaves PlatformID at wtUnknown and the name
        // empty.
        switch (facts_.platform_id) {
        case kPlatformWin32s:
            info_.PlatformID = TWinType::wtWin32s;
            Replace("Microsoft Win32s");
            break;
        case kPlatformWin9x: Compose9x(); break;
        case kPlatformWinNT: ComposeNT(); break;
        default: break;
        }
    }

private:
    // --- small helpers -------------------------------------------------------
    void Append(std::string_view word) { info_.WindowsVersionsString += word; }
    void Replace(std::string_view text) { info_.WindowsVersionsString = std::string(text); }
    void Codename(std::string_view name) { info_.Codename += name; }
    void Version(V version) { info_.WindowsVersion = version; }
    void Edition(E edition) { info_.WindowsEdition = edition; }
    std::uint32_t Build() const { return info_.BuildNumber; }
    std::uint32_t Revision() const { return info_.BuildRevision; }
    bool RevisionKnown() const { return info_.BuildRevision != kUnknownNumber; }
    bool Is(std::uint32_t major, std::uint32_t minor) const { return facts_.major == major && facts_.minor == minor; }
    bool Workstation() const { return info_.product_type == kProductWorkstation; }
    bool Suite(std::uint16_t bit) const { return (facts_.suite_mask & bit) != 0; }
    A Arch() const { return info_.ProcessorArchitecture; }

    // A missing or non-DWORD feature value counts as 1, so only an explicit 0 marks a removed
    // feature.
    std::uint32_t Feature(std::string_view name) const
    {
        return facts_.registry.Number(kFeaturesKey, name).value_or(1);
    }

    // Reads the character at index 1 of the service-pack text; shorter text gives '\0', which
    // matches no letter test.
    char ServicePackChar() const { return facts_.csd_version.size() >= 2 ? facts_.csd_version[1] : '\0'; }

    void ReadBasics()
    {
        const bool extended = facts_.extended_query_ok;
        info_.MajorVersion = static_cast<std::uint8_t>(facts_.major);
        info_.MinorVersion = static_cast<std::uint8_t>(facts_.minor);
        // Only the low 16 bits count, e.g. a reported 0x04000950 gives 2384.
        info_.BuildNumber = facts_.build & 0xFFFF;
        info_.ServicePack = facts_.csd_version.substr(0, kMaxServicePackLength);
        // The service-pack numbers and product type exist only in the extended structure, so a
        // plain query leaves them 0.
        info_.ServicePackMajor = extended ? static_cast<std::uint8_t>(facts_.service_pack_major) : 0;
        info_.ServicePackMinor = extended ? static_cast<std::uint8_t>(facts_.service_pack_minor) : 0;
        info_.product_type = extended ? facts_.product_type : 0;
        info_.ProcessorArchitecture = ArchitectureFromCode(facts_.native_architecture);
    }

    void ReadBuildLab(bool with_ex)
    {
        info_.BuildLab = facts_.registry.Text(kCurrentVersionKey, "BuildLab");
        if (with_ex) info_.BuildLabEx = facts_.registry.Text(kCurrentVersionKey, "BuildLabEx");
    }

    // Must run after the version enum is set, because it switches on it. A CSDBuildNumber text
    // supplies the revision, and an unreadable one gives 0. Otherwise the revision is the second
    // dot-separated part of BuildLabEx, e.g. "6001.18000.abc" gives 18000.
    void ApplyRevisionRule()
    {
        std::uint32_t revision = kUnknownNumber;
        bool from_registry = false;
        const std::string csd_build = facts_.registry.Text(kCurrentVersionKey, "CSDBuildNumber");
        if (!csd_build.empty()) {
            revision = ReadUnsigned(csd_build).value_or(0);
            from_registry = true;
        } else {
            const auto first_dot = info_.BuildLabEx.find('.');
            if (first_dot != std::string::npos) {
                const auto rest = std::string_view(info_.BuildLabEx).substr(first_dot + 1);
                revision = ReadUnsigned(rest.substr(0, rest.find('.'))).value_or(kUnknownNumber);
            }
        }
        switch (info_.WindowsVersion) {
        case V::wvWinVista:
        case V::wvWinLHS:
        case V::wvWinServer2008:
            // A revision read from the registry on builds from 5536 on gets 16384 added, e.g. 1
            // becomes 16385. Versions other than these and wvWindows7 get kUnknownNumber.
            info_.BuildRevision = (Build() < 5536 || !from_registry) ? revision : revision + 16384;
            break;
        case V::wvWindows7: info_.BuildRevision = revision; break;
        default: info_.BuildRevision = kUnknownNumber; break;
        }
    }

    // paAlpha and paUnknown add no architecture word.
    void ArchitectureWord()
    {
        switch (Arch()) {
        case A::pax86: Append("x86 "); break;
        case A::pax64: Append("x64 "); break;
        case A::paIA64: Append("IA64 "); break;
        default: break;
        }
    }

    // --- Windows 95, 98, Me --------------------------------------------------
    void Compose9x()
    {
        // A 9x minor other than 0, 10 or 90 sets the platform but leaves the name empty.
        info_.PlatformID = TWinType::wtWin9x;
        if (Is(4, 0)) Compose95();
        else if (Is(4, 10)) Compose98();
        else if (Is(4, 90)) ComposeMe();
    }

    void Compose95()
    {
        const auto b = Build();
        Replace("Microsoft Windows 95 ");
        Version(V::wvWin95);
        Codename("Chicago ");
        // Builds below 950 and the two listed ranges count as beta.
        info_.IsBeta = b < 950 || InRange(b, 952, 1109) || InRange(b, 1113, 1211);
        if (b == 122) Append("Beta ");
        if (b == 189) Append("Beta 2 Sept. 1994 ");
        if (b == 347) Append("Beta 3 März 1995 ");
        if (b == 480) Append("Beta 4 Mai 1995 ");
        if (b == 950 && ServicePackChar() == 'A') Append("OSR1 ");
        if (b == 999) {
            Append("B Beta ");
            Codename("Nashville ");
        }
        // A 'C' letter gives OSR2.5 and a 'B' gives OSR2 with version wvWin95OSR21; any other
        // letter keeps wvWin95.
        if (ServicePackChar() == 'C') {
            Append("C OSR2.5 ");
            Version(V::wvWin95OSR25);
        } else if (ServicePackChar() == 'B') {
            Append("B OSR2 ");
            Version(V::wvWin95OSR21);
        }
    }

    void Compose98()
    {
        const auto b = Build();
        Replace("Microsoft Windows 98 ");
        Version(V::wvWin98);
        Codename("Memphis ");
        info_.IsBeta = b < 1998 || InRange(b, 1999, 2221);
        // A service-pack letter 'A' or 'B' marks the Second Edition.
        if (ServicePackChar() == 'A' || ServicePackChar() == 'B') {
            Append("SE ");
            Version(V::wvWin98SE);
        }
        if (b == 1387) Append("Developer Release ");
        if (b == 1488) Append("Beta 1 ");
        if (b == 1546) Append("Beta 2 ");
        if (b == 1602) Append("Beta 2.1 ");
        if (b == 1619) Append("Beta 2 Refresh ");
        if (InRange(b, 1629, 1658)) Append("Beta 3 ");
        if (b == 1691) Append("RC 0 ");
        if (InRange(b, 1720, 1723)) Append("RC 1 ");
    }

    void ComposeMe()
    {
        const auto b = Build();
        Replace("Microsoft Windows Millennium Edition ");
        Version(V::wvWinME);
        Codename("Georgia ");
        info_.IsBeta = b < 3000;
        if (InRange(b, 2380, 2416)) Append("Beta 1 ");
        if (InRange(b, 2419, 2495)) Append("Beta 2 ");
        if (InRange(b, 2499, 2520)) Append("Beta 3 ");
        if (b == 2525) Append("RC 1 ");
    }

    // --- the NT family -------------------------------------------------------
    void ComposeNT()
    {
        // At most one of the family checks matches a given major.minor. The edition step after
        // them runs for every NT version; for versions no family matches, it may be the only text
        // added.
        info_.PlatformID = TWinType::wtWinNT;
        if (Is(6, 0)) ComposeVistaFamily();
        if (Is(6, 1)) ComposeWindows7Family();
        if (Is(5, 2)) ComposeServer2003Family();
        if (Is(5, 1)) ComposeXP();
        if (Is(5, 0)) Compose2000();
        if (facts_.major <= 4) ComposeNT4OrOlder();
        // The extended query's product type and suite mask choose the edition words; without that
        // query, the ProductOptions registry value does.
        if (facts_.extended_query_ok) AddExtendedEdition();
        else AddPlainEdition();
        ApplyServicePack6a();
    }

    void ComposeVistaFamily()
    {
        ReadBuildLab(true);
        Codename("Longhorn ");
        // Only product type 1 takes the client path; any other type goes to the server path.
        if (Workstation()) ComposeVista();
        else ComposeServer2008();
    }

    void ComposeVista()
    {
        const auto b = Build();
        // Builds after 5048 are named Vista; earlier ones keep the generic name, which the
        // milestone checks below may overwrite.
        if (b > 5048) {
            Replace("Windows Vista ");
            Version(V::wvWinVista);
        } else {
            Replace("Microsoft Windows ");
            Version(V::wvWinLonghorn);
        }
        // Runs after Version, so wvWinLonghorn builds get an unknown revision from the revision
        // rule.
        ApplyRevisionRule();
        const auto r = Revision();
        // E.g. build 6000 with revision 16386 and build 6001 with revision 18000 are not beta,
        // while 6001 with revision 17128 is.
        info_.IsBeta = b < 6000 || (b == 6000 && r < 16386) || (b == 6001 && r < 18000);
        if (InRange(b, 3551, 3670)) Replace("Microsoft Windows M2 ");
        if (InRange(b, 3683, 3718)) Replace("Microsoft Windows M3 ");
        if (InRange(b, 4001, 4014)) Replace("Microsoft Windows M4 ");
        if (InRange(b, 4015, 4033)) Replace("Microsoft Windows M5 ");
        if (InRange(b, 4039, 4059)) Replace("Microsoft Windows M6 ");
        // Build 4074 lies inside the M7 range but gets its own name.
        if (InRange(b, 4060, 4093)) Replace(b == 4074 ? "Microsoft Windows WinHEC Demo " : "Microsoft Windows M7 ");
        if (b == 5048) Replace("Microsoft Windows Developer Preview ");
        if (b > 5048) {
            ClientEdition(false);
            ArchitectureWord();
            VistaBuildTag();
        }
    }

    void ComposeServer2008()
    {
        Replace("Microsoft Windows Server ");
        Version(V::wvWinLHS);
        ApplyRevisionRule();
        const auto b = Build();
        info_.IsBeta = b <= 6000 || (b == 6001 && Revision() < 18000);
        // A known revision of at least 16606 renames the server Server 2008; the revision rule
        // already ran under wvWinLHS, which it treats the same way.
        if (RevisionKnown() && Revision() >= 16606) {
            Replace("Microsoft Windows Server 2008 ");
            Version(V::wvWinServer2008);
        }
        // Without a product code the server gets no edition, architecture or build tag.
        if (b >= 5048 && facts_.product_code) {
            ServerEdition();
            ArchitectureWord();
            ServerBuildTag();
        }
    }

    void ClientEdition(bool windows7)
    {
        if (!facts_.product_code) return;
        const auto code = *facts_.product_code;
        // The unlicensed marker sets weVistaUnlicensed for both 6.0 and 6.1, each with its own
        // appended word.
        if (code == kProductUnlicensed) {
            Append(windows7 ? "Unlizenzierte Edition! " : "Unknown Edition ");
            Edition(E::weVistaUnlicensed);
            return;
        }
        // A code missing from the table adds nothing and leaves the edition unknown.
        for (const auto& entry : kClientWords) {
            if (entry.code != code) continue;
            Append(entry.word);
            Edition(windows7 ? entry.windows7 : entry.vista);
        }
    }

    void ServerEdition()
    {
        const auto code = *facts_.product_code;
        for (const auto& entry : kServerWords) {
            if (entry.code != code) continue;
            // A Web entry replaces the whole name with its own text only when the revision is
            // known and at least 16606; otherwise only "Web Edition " is appended.
            const bool web_server = entry.kind == ServerWordKind::Web && RevisionKnown() && Revision() >= 16606;
            if (entry.kind == ServerWordKind::Replace || web_server) Replace(entry.word);
            else Append(entry.kind == ServerWordKind::Web ? "Web Edition " : entry.word);
            Edition(entry.edition);
            // core_server follows the matched entry, e.g. code 12 sets it and code 7 clears it.
            info_.core_server = entry.core;
        }
    }

    void VistaBuildTag()
    {
        const auto b = Build();
        const auto r = Revision();
        for (const auto& tag : kBuildTags)
            if (tag.build == b) Append(tag.vista);
        if (b == 6000 && r == 16384) Append("(first RTM Build) ");
        if (b == 6000 && r == 16385) Append("(last pre RTM Build) ");
        // A revision without a table entry appends an empty tag.
        if (b == 6001) Append(FindRevisionTag(kVistaSp1Tags, r));
        if (b == 6002) Sp2BetaTag();
    }

    void ServerBuildTag()
    {
        const auto b = Build();
        const auto r = Revision();
        for (const auto& tag : kBuildTags)
            if (tag.build == b) Append(tag.server);
        if (b == 6001) Append(FindRevisionTag(kServer6001Tags, r));
        if (b == 6001 && r == 17119 && Arch() == A::pax64) Append("(Hyper-V RC Build) ");
        if (b == 6002) Sp2BetaTag();
    }

    void Sp2BetaTag()
    {
        // Only revisions 16489 and 16497 add the tag, and they force IsBeta to true.
        if (Revision() != 16489 && Revision() != 16497) return;
        Append("(SP2 Beta) ");
        info_.IsBeta = true;
    }

    void ComposeWindows7Family()
    {
        Replace("Windows 7 ");
        Version(V::wvWindows7);
        ReadBuildLab(true);
        ApplyRevisionRule();
        Codename("Seven ");
        // Every 6.1 system is flagged beta, whatever its build.
        info_.IsBeta = true;
        if (Workstation()) ComposeWindows7Client();
        else ComposeServer2008R2();
    }

    void ComposeWindows7Client()
    {
        const auto b = Build();
        ClientEdition(true);
        ArchitectureWord();
        if (InRange(b, 6400, 6499)) Append("(pre M1) ");
        if (InRange(b, 6518, 6574)) Append("(M1) ");
        if (b == 6589) Append("(M2) ");
        if (InRange(b, 6780, 6899)) Append("(M3) ");
        if (b == 7000) Append("(Beta) ");
    }

    void ComposeServer2008R2()
    {
        Replace("Microsoft Windows Server 2008 R2");
        Version(V::wvWinServer2008R2);
        ApplyRevisionRule();
        info_.IsBeta = true;
        // Build 6608 replaces the R2 name entirely.
        if (Build() == 6608) Replace("Microsoft Windows 7 Server(M2) ");
    }

    void ComposeServer2003Family()
    {
        ReadBuildLab(false);
        Codename(".net Server ");
        info_.IsBeta = Build() < 3790;
        // The R2 metric takes priority. A 5.2 workstation on x64 is named XP x64, and anything
        // else Server 2003.
        if (facts_.metric_server_r2) {
            Replace("Microsoft Windows Server 2003 R2 ");
            Version(V::wvWin2003R2);
        } else if (Workstation() && Arch() == A::pax64) {
            Replace("Microsoft Windows XP Professional x64 Edition ");
            Version(V::wvWinXP64);
        } else {
            Replace("Microsoft Windows Server 2003 ");
            Version(V::wvWin2003);
        }
        // Only an explicit 0 for the media services feature appends KN.
        if (Feature("Windows Media Services") == 0) {
            Append("KN ");
            Edition(E::weWin2003KN);
        }
    }

    void ComposeXP()
    {
        Replace("Microsoft Windows XP ");
        Version(V::wvWinXP);
        ReadBuildLab(false);
        info_.n_edition = Feature("Windows Media Player") == 0;
        // Needs an Installed DWORD equal to 1; a missing or text value compares unequal.
        info_.fundamentals = facts_.registry.Number(kFundamentalsKey, "Installed") == 1u;
        Codename("Whistler ");
        info_.IsBeta = Build() < 2600;
        // The version is wvWinXP here, so the revision rule gives kUnknownNumber.
        ApplyRevisionRule();
    }

    void Compose2000()
    {
        Replace("Microsoft Windows 2000 ");
        Version(V::wvWin2000);
        Codename("NT 5.0 ");
        info_.IsBeta = Build() < 2195;
    }

    void ComposeNT4OrOlder()
    {
        const auto b = Build();
        Replace("Microsoft Windows NT ");
        // Only 3.1, 3.5 and 3.51 get a beta limit. Other minors of major 3 and majors below 3 keep
        // just the base name, and any major 4 gets wvWinNT4.
        if (Is(3, 1)) {
            Version(V::wvWinNT31);
            info_.IsBeta = b < 511;
        } else if (Is(3, 5)) {
            Codename("Daytona ");
            Version(V::wvWinNT35);
            info_.IsBeta = b < 807;
        } else if (Is(3, 51)) {
            Version(V::wvWinNT351);
            info_.IsBeta = b < 1057;
        } else if (facts_.major == 4) {
            Version(V::wvWinNT4);
        }
    }

    // --- editions by product type and suite ----------------------------------
    void AddExtendedEdition()
    {
        // An x64 workstation fails both tests and gets no edition words here;
        // ComposeServer2003Family names 5.2 on x64 already.
        if (Workstation() && Arch() != A::pax64) AddWorkstationEdition();
        else if (info_.product_type == kProductServer || info_.product_type == kProductDomainController)
            AddServerEdition();
    }

    void AddWorkstationEdition()
    {
        if (facts_.major == 4) {
            Version(V::wvWinNT4);
            Edition(E::weWorkstation);
            Codename("Cairo ");
            info_.IsBeta = Build() < 1381;
            Append("4.0 Workstation ");
        } else if (facts_.major == 5 && Suite(kSuitePersonal)) {
            Append("Home Edition ");
            Edition(E::weWinXPHome);
            AddKnSuffix(E::weWinXPHomeN, E::weWinXPHomeK, E::weWinXPHomeKN);
        } else if (Is(5, 1)) {
            AddXPEdition();
        } else if (Is(5, 0)) {
            Append("Professional ");
            Edition(E::weWin2000Prof);
            Windows2000BuildTag();
            // Build 5111 is marked beta with its own codename appended.
            if (Build() == 5111) {
                info_.IsBeta = true;
                Codename("Neptune ");
            }
        }
    }

    void AddXPEdition()
    {
        const auto b = Build();
        if (b == 2296 || b == 2410 || b == 2419 || b == 2428) Append("Beta 1 ");
        if (InRange(b, 2462, 2504)) Append("Beta 2 ");
        if (b == 2505) Append("RC 1 ");
        if (InRange(b, 2525, 2542)) Append("RC 2 ");
        if (b == 2545) Append("pre RTM ");
        // Checked in priority order: media center, tablet, starter, fundamentals, embedded, then
        // Professional.
        if (facts_.metric_media_center) AddMediaCenterEdition();
        else if (facts_.metric_tablet_pc) AddTabletEdition();
        else if (facts_.metric_starter) {
            Append("Starter Edition ");
            Edition(E::weWinXPStarter);
        } else if (info_.fundamentals) {
            // Replace drops the beta or RC words appended above.
            Replace("Windows Fundamentals for Legacy PCs ");
            Edition(E::weWinXPFLP);
        } else if (Suite(kSuiteEmbedded)) {
            Append("Embedded ");
            Edition(E::weWinXPEmbedded);
        } else {
            Append("Professional ");
            Edition(E::weWinXPProfessional);
            AddKnSuffix(E::weWinXPProfessionalN, E::weWinXPProfessionalK, E::weWinXPProfessionalKN);
        }
    }

    void AddMediaCenterEdition()
    {
        // The Ident text is read as a decimal, and a missing or unreadable one gives 0 and a plain
        // edition, e.g. 2.7 gives 2004 and 3.0 to 4.0 give 2005.
        info_.media_center_version = ReadDecimal(facts_.registry.Text(kMediaCenterKey, "Ident")).value_or(0);
        const double v = info_.media_center_version;
        Append("Media Center Edition ");
        Edition(E::weWinXPMCE);
        if (v >= 2 && v < 3) {
            Append("2004 ");
            Edition(E::weWinXPMCE2004);
        } else if (v >= 3 && v <= 4) {
            Append("2005 ");
            Edition(E::weWinXPMCE2005);
        }
    }

    void AddTabletEdition()
    {
        // Only the service-pack text "Service Pack 2", ignoring case, selects the 2005 tablet
        // edition.
        if (EqualsIgnoringCase(info_.ServicePack, "Service Pack 2")) {
            Append("Tablet PC Edition 2005 ");
            Edition(E::weWinXPTabletPC2005);
        } else {
            Append("Tablet PC Edition ");
            Edition(E::weWinXPTabletPC);
        }
    }

    void AddKnSuffix(E n, E k, E kn)
    {
        const bool no_player = Feature("Windows Media Player") == 0;
        // K when KWeblinks or Messenger is removed, KN when Media Player is removed as well, and N
        // for Media Player alone.
        if (Feature("KWeblinks") == 0 || Feature("Windows Messenger") == 0) {
            Append(no_player ? "KN " : "K ");
            Edition(no_player ? kn : k);
        } else if (no_player) {
            Append("N ");
            Edition(n);
        }
    }

    void Windows2000BuildTag()
    {
        switch (Build()) {
        case 1671: Append("Beta 1 "); break;
        case 1877: Append("Beta 2 "); break;
        case 2031: Append("Beta 3 "); break;
        // Build 2072 is tagged by architecture: Alpha gets its own beta text, every other
        // architecture RC 1.
        case 2072: Append(Arch() == A::paAlpha ? "Beta für DEC-Alpha-Prozessoren " : "RC 1 "); break;
        case 2128: Append("RC 2 "); break;
        case 2183: Append("RC 3 "); break;
        default: break;
        }
    }

    void AddServerEdition()
    {
        if (Is(5, 2)) AddServer2003Edition();
        else if (Is(5, 0)) AddServer2000Edition();
        else if (Is(4, 0)) {
            const bool enterprise = Suite(kSuiteEnterprise);
            Append(enterprise ? "Server 4.0, Enterprise Edition " : "Server 4.0 ");
            Edition(enterprise ? E::weEnterprise : E::weServer);
        }
    }

    void AddServer2003Edition()
    {
        // 64-bit servers name their edition with the architecture and return before the 32-bit
        // checks, so Home Server and Web Edition apply only to other architectures.
        if (Arch() == A::paIA64 || Arch() == A::pax64) {
            const bool ia64 = Arch() == A::paIA64;
            if (Suite(kSuiteDatacenter)) {
                Append(ia64 ? "Datacenter Edition for Itanium-based Systems " : "Datacenter x64 Edition ");
                Edition(E::weDataCenter);
            } else if (Suite(kSuiteEnterprise)) {
                Append(ia64 ? "Enterprise Edition for Itanium-based Systems " : "Enterprise x64 Edition ");
                Edition(E::weEnterprise);
            } else {
                Append(ia64 ? "Standard Edition for Itanium-based Systems " : "Standard x64 Edition");
                Edition(E::weStandard);
            }
            return;
        }
        // Suite bits are tested in priority order, so datacenter wins over home server, enterprise
        // and blade.
        if (Suite(kSuiteDatacenter)) {
            Append("Datacenter Edition ");
            Edition(E::weDataCenter);
        } else if (Suite(kSuiteHomeServer)) {
            Replace("Microsoft Windows Home Server ");
            Edition(E::weWinHomeServer);
        } else if (Suite(kSuiteEnterprise)) {
            Append("Enterprise Edition ");
            Edition(E::weEnterprise);
        } else if (Suite(kSuiteBlade)) {
            Append("Web Edition ");
            Edition(E::weWebEdition);
        } else {
            Append("Standard Edition ");
            Edition(E::weStandard);
        }
    }

    void AddServer2000Edition()
    {
        if (Suite(kSuiteDatacenter)) {
            Append("Datacenter Server ");
            Edition(E::weDataCenter);
        } else if (Suite(kSuiteEnterprise)) {
            Append("Advanced Server ");
            Edition(E::weAdvancedServer);
        } else {
            Append("Server ");
            Edition(E::weServer);
        }
        Windows2000BuildTag();
    }

    void AddPlainEdition()
    {
        // The value counts only when it is text of at most 79 characters, so that it and a
        // terminator fit kMaxProductTypeBytes.
        const auto* value = facts_.registry.Find(kProductOptionsKey, "ProductType");
        const bool readable = value && value->kind != RegistryValue::Kind::DWord &&
                              value->kind != RegistryValue::Kind::Other &&
                              value->text.size() + 1 <= kMaxProductTypeBytes;
        if (readable) {
            if (EqualsIgnoringCase(value->text, "WINNT")) {
                Append("Workstation ");
                Edition(E::weWorkstation);
            } else if (EqualsIgnoringCase(value->text, "LANMANNT")) {
                Append("Server ");
                Edition(E::weServer);
            } else if (EqualsIgnoringCase(value->text, "SERVERNT")) {
                Append("Advanced Server ");
                Edition(E::weAdvancedServer);
            }
        }
        // major.minor is appended in every case, e.g. "4.0", even when no product type matched.
        Append(std::to_string(facts_.major) + "." + std::to_string(facts_.minor));
    }

    void ApplyServicePack6a()
    {
        // NT 4 with the text "Service Pack 6" and the kHotfixKey key present reports Service Pack
        // 6a.
        if (facts_.major == 4 && EqualsIgnoringCase(info_.ServicePack, "Service Pack 6") &&
            facts_.registry.KeyExists(kHotfixKey))
            info_.ServicePack = "Service Pack 6a";
    }

    const WindowsFacts& facts_;
    TWindowsVersionInfo& info_;
};

std::string LowerKey(std::string_view key) { return ToLowerAscii(key); }

}  // namespace

// operator[] inserts an empty value map for a new key and leaves an existing key unchanged.
void RegistrySnapshot::AddKey(std::string_view key) { keys_[LowerKey(key)]; }

void RegistrySnapshot::Set(std::string_view key, std::string_view name, RegistryValue value)
{
    // Creates the key when needed and overwrites any value of the same name.
    keys_[LowerKey(key)][LowerKey(name)] = std::move(value);
}

bool RegistrySnapshot::KeyExists(std::string_view key) const { return keys_.count(LowerKey(key)) != 0; }

const RegistryValue* RegistrySnapshot::Find(std::string_view key, std::string_view name) const
{
    const auto k = keys_.find(LowerKey(key));
    if (k == keys_.end()) return nullptr;
    const auto v = k->second.find(LowerKey(name));
    return v == k->second.end() ? nullptr : &v->second;
}

std::string RegistrySnapshot::Text(std::string_view key, std::string_view name) const
{
    const auto* value = Find(key, name);
    if (!value) return {};
    // A missing value and a non-text value both give empty text, so callers cannot tell them
    // apart.
    const bool text = value->kind == RegistryValue::Kind::String || value->kind == RegistryValue::Kind::ExpandString;
    return text ? value->text : std::string();
}

std::optional<std::uint32_t> RegistrySnapshot::Number(std::string_view key, std::string_view name) const
{
    const auto* value = Find(key, name);
    // Only a DWORD yields a number; a text holding digits gives nullopt.
    if (!value || value->kind != RegistryValue::Kind::DWord) return std::nullopt;
    return value->number;
}

// All composing happens here. Fields that Run does not set keep their declared defaults, such as
// 255 for the version numbers and kUnknownNumber for build and revision.
TWindowsVersionInfo::TWindowsVersionInfo(const WindowsFacts& facts) { Composer(facts, *this).Run(); }

// Uses only the plain query, e.g. 4.10 with letter 'A' gives 3, NT 5.1 gives 7 and any 6.x gives
// 8. NT 5.2 and majors above 6 give 0.
int OsGeneration(const WindowsFacts& facts)
{
    if (!facts.plain_query_ok) return 0;
    const auto major = facts.major;
    const auto minor = facts.minor;
    if (facts.platform_id == kPlatformWin9x) {
        const char sp = facts.csd_version.size() >= 2 ? facts.csd_version[1] : '\0';
        if (major == 4 && minor == 0) return 1;
        if (major == 4 && minor == 10) return sp == 'A' ? 3 : 2;
        if (major == 4 && minor == 90) return 5;
        return 0;
    }
    if (facts.platform_id != kPlatformWinNT) return 0;
    if (major <= 4) return 4;
    if (major == 5 && minor == 0) return 6;
    if (major == 5 && minor == 1) return 7;
    if (major == 6) return 8;
    return 0;
}

// Only the recorded wow64 flag decides the result.
bool Is64BitWindows(const WindowsFacts& facts) { return facts.wow64; }

std::string WindowsMachineKind(const RegistrySnapshot& registry)
{
    const std::string key = std::string(kBatteryClassKey);
    // The InfSection texts of battery instances 0000 and 0001 are joined and lowercased, so a
    // match in either, in any case, means Portable; missing values add empty text.
    const std::string sections =
        ToLowerAscii(registry.Text(key + "0000", "InfSection") + "_" + registry.Text(key + "0001", "InfSection"));
    return Contains(sections, "cmbatt_inst") ? "Portable" : "Desktop";
}

}  // namespace korvex::sysinfo
