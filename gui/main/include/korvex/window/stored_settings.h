// The main window's values that survive a restart, and the rules for reading them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "korvex/platform/priority.h"

namespace korvex::window {

inline constexpr std::string_view kSettingsFileName = "Korvex2M_preview.cfg";

struct StoredSettings {
    std::optional<int> left;  // window position; both set or the window is centred
    std::optional<int> top;
    int size_index = 3;       // 1M
    bool priority_low = false;
    bool priority_normal = true;
    bool priority_high = false;
    std::string web_host;     // the product's web site; empty: the default
    std::string siv_site;     // the SIV maker's site; empty: the default
};

// "TRUE", "YES", "Y" and "FALSE", "NO", "N" in any letter case; nothing otherwise.
std::optional<bool> ParseIniBool(std::string_view text);

// A whole decimal number (optional sign) filling the whole text; nothing otherwise.
std::optional<int> ParseIniInt(std::string_view text);

// A stored size index when it names an offered entry, else the 1M entry.
int UsableSizeIndex(std::optional<int> stored, int offered_count);

// Window positions are kept within this many pixels of the origin, far beyond any
// desktop, so arithmetic on them cannot overflow.
inline constexpr int kPositionLimit = 1 << 20;

struct ScreenPosition {
    int left = 0;
    int top = 0;
    bool operator==(const ScreenPosition&) const = default;
};

// The stored window position, each coordinate clamped to +-kPositionLimit; nothing
// unless both are stored.
std::optional<ScreenPosition> StoredPosition(const StoredSettings& settings);

// The priority that start-up applies: each checked item in the order LOW, NORMAL,
// HIGH, the last one winning; nothing when none is checked.
std::optional<platform::Priority> StoredPriority(const StoredSettings& settings);

void SetPriorityFlags(StoredSettings& settings, platform::Priority checked);

// Where the settings file lives: beside the executable when that folder is
// writable and not the program folder of an installed tree, otherwise $XDG_CONFIG_HOME/korvex2 (or ~/.config/korvex2); empty
// when there is no home either, and the settings are then not kept.
std::filesystem::path SettingsFilePath(const std::filesystem::path& executable_dir,
                                       const char* xdg_config_home, const char* home);

}  // namespace korvex::window
