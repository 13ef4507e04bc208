// Naming a Windows version and edition from the facts Windows reports: the version
// queries, the native architecture, the product code, system metrics and registry
// values. Pure logic over a recorded WindowsFacts record, so it runs anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::sysinfo {

// A registry value as read under the local-machine root.
struct RegistryValue {
    enum class Kind { String, ExpandString, DWord, Other };
    Kind kind = Kind::String;
    std::string text;         // String, ExpandString
    std::uint32_t number = 0; // DWord

    static RegistryValue Text(std::string value) { return {Kind::String, std::move(value), 0}; }
    static RegistryValue Expandable(std::string value) { return {Kind::ExpandString, std::move(value), 0}; }
    static RegistryValue Number(std::uint32_t value) { return {Kind::DWord, {}, value}; }
};

// Keys and values of the local-machine registry, names compared ignoring case.
class RegistrySnapshot {
public:
    void AddKey(std::string_view key);
    void Set(std::string_view key, std::string_view name, RegistryValue value);

    bool KeyExists(std::string_view key) const;
    const RegistryValue* Find(std::string_view key, std::string_view name) const;
    // The value as text when it is a string or expandable string; empty otherwise.
    std::string Text(std::string_view key, std::string_view name) const;
    std::optional<std::uint32_t> Number(std::string_view key, std::string_view name) const;

private:
    std::map<std::string, std::map<std::string, RegistryValue>> keys_;
};

inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWin9x = 1;
inline constexpr std::uint32_t kPlatformWinNT = 2;

inline constexpr std::uint8_t kProductWorkstation = 1;
inline constexpr std::uint8_t kProductDomainController = 2;
inline constexpr std::uint8_t kProductServer = 3;

inline constexpr std::uint16_t kArchitectureX86 = 0;
inline constexpr std::uint16_t kArchitectureAlpha = 2;
inline constexpr std::uint16_t kArchitectureIA64 = 6;
inline constexpr std::uint16_t kArchitectureX64 = 9;

inline constexpr std::uint32_t kProductUnlicensed = 0xABCDABCD;

// What Windows answers to the questions the naming asks.
struct WindowsFacts {
    bool extended_query_ok = false;  // version query with the 156-byte structure
    bool plain_query_ok = false;     // version query with the 148-byte structure
    std::uint32_t platform_id = kPlatformWinNT;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;         // as reported; only the low 16 bits count
    std::string csd_version;         // service-pack text
    // Only in the extended structure:
    std::uint16_t service_pack_major = 0;
    std::uint16_t service_pack_minor = 0;
    std::uint16_t suite_mask = 0;
    std::uint8_t product_type = 0;

    std::uint16_t native_architecture = kArchitectureX86;
    std::optional<std::uint32_t> product_code;  // empty: GetProductInfo missing or failed
    bool wow64 = false;                         // IsWow64Process for the current process

    bool metric_server_r2 = false;
    bool metric_media_center = false;
    bool metric_tablet_pc = false;
    bool metric_starter = false;

    RegistrySnapshot registry;
};

enum class TWinType { wtUnknown, wtWin32s, wtWin9x, wtWinNT };
enum class TProcessorArchitecture { paUnknown, paAlpha, pax86, pax64, paIA64 };
enum class TWindowsVersions {
    wvUnknown, wvWin95, wvWin95OSR2, wvWin95OSR21, wvWin95OSR25, wvWin98, wvWin98SE, wvWinME,
    wvWinNT31, wvWinNT35, wvWinNT351, wvWinNT4, wvWin2000, wvWinXP, wvWin2003, wvWinXP64,
    wvWin2003R2, wvWinVista, wvWinLonghorn, wvWinLHS, wvWinServer2008, wvWindows7, wvWinServer2008R2
};
enum class TWinEdition {
    weUnknown, weWinXPHome, weWinXPHomeN, weWinXPHomeK, weWinXPHomeKN, weWinXPProfessional,
    weWinXPProfessionalN, weWinXPProfessionalK, weWinXPProfessionalKN, weWinXPStarter, weWinXPFLP,
    weWinXPEmbedded, weWin2000Prof, weWebEdition, weStandard, weStandard_V, weStandardCore,
    weStandardCore_V, weEnterprise, weEnterprise_V, weEnterpriseCore, weEnterpriseCore_V, weDataCenter,
    weDataCenter_V, weDataCenterCore, weDataCenterCore_V, weClusterEdition, weServerForSBE, weSBS,
    weSBSPremEdit, weEBSManagement, weEBSMessaging, weEBSSecurity, weHyperV, weStorageEnterprise,
    weStorageExpress, weStorageStandard, weStorageWorkgroup, weWin2003KN, weWinHomeServer, weWorkstation,
    weServerCore, weServer, weAdvancedServer, weWinXPMCE, weWinXPMCE2004, weWinXPMCE2005, weWinXPTabletPC,
    weWinXPTabletPC2005, weVistaUnlicensed, weVistaStarter, weVistaHomeBasic, weVistaHomeBasicN,
    weVistaHomePremium, weVistaBusiness, weVistaBusinessN, weVistaEnterprise, weVistaUltimate,
    weWindows7Starter, weWindows7HomeBasic, weWindows7HomeBasicN, weWindows7HomePremium,
    weWindows7Business, weWindows7BusinessN, weWindows7Enterprise, weWindows7Ultimate
};

inline constexpr std::uint32_t kUnknownNumber = 4294967295u;
inline constexpr std::string_view kVersionQueryFailed = "Fehler bei der Ermittlung der Windows-Version";

// The composed description of a Windows system; built once from its facts.
struct TWindowsVersionInfo {
    explicit TWindowsVersionInfo(const WindowsFacts& facts);

    std::uint8_t MajorVersion = 255;
    std::uint8_t MinorVersion = 255;
    std::uint32_t BuildNumber = kUnknownNumber;
    std::uint32_t BuildRevision = kUnknownNumber;
    std::string ServicePack;
    std::string WindowsVersionsString;
    std::string BuildLab;
    std::string BuildLabEx;
    std::string Codename;
    std::uint8_t ServicePackMajor = 255;
    std::uint8_t ServicePackMinor = 255;
    bool IsBeta = false;
    TWinType PlatformID = TWinType::wtUnknown;
    TWindowsVersions WindowsVersion = TWindowsVersions::wvUnknown;
    TWinEdition WindowsEdition = TWinEdition::weUnknown;
    TProcessorArchitecture ProcessorArchitecture = TProcessorArchitecture::paUnknown;

    // Kept besides the published values.
    std::uint8_t product_type = 0;
    double media_center_version = 0;
    bool n_edition = false;
    bool fundamentals = false;
    bool core_server = false;
};

// Start-up's generation code from the plain version query: 0 (failed or other), 1..8.
int OsGeneration(const WindowsFacts& facts);

// A 32-bit process on 64-bit Windows.
bool Is64BitWindows(const WindowsFacts& facts);

// "Portable" when a battery class instance uses the CmBatt_Inst section, else "Desktop".
std::string WindowsMachineKind(const RegistrySnapshot& registry);

}  // namespace korvex::sysinfo
