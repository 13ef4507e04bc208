/*
 * Parses and normalises the stored settings. INI words and numbers are read strictly. The size
 * index, position and priority flags are checked or clamped before use. The settings file's place
 * is chosen from the executable's folder and the environment.
 */
#include "korvex/window/stored_settings.h"

#include <algorithm>
#include <charconv>

#include <unistd.h>

#include "korvex/platform/install_layout.h"
#include "korvex/text.h"

namespace korvex::window {

std::optional<bool> ParseIniBool(std::string_view text)
{
    // Trimmed and upper-cased, so " yes " and "y" both give true, while "1" or "on" give nothing.
    const std::string word = ToUpperAscii(Trim(text));
    if (word == "TRUE" || word == "YES" || word == "Y") return true;
    if (word == "FALSE" || word == "NO" || word == "N") return false;
    return std::nullopt;
}

std::optional<int> ParseIniInt(std::string_view text)
{
    const std::string trimmed = Trim(text);
    std::string_view number = trimmed;
    // from_chars does not accept a leading '+', so it is dropped here: "+12" gives 12, and "-12"
    // goes to from_chars as it is.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Empty text, a value outside int, or trailing characters such as "12px" all give nothing.
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

int UsableSizeIndex(std::optional<int> stored, int offered_count)
{
    constexpr int kDefault = 3;
    // With 11 entries offered, a stored 11 or -1 falls back to index 3.
    if (!stored || *stored < 0 || *stored >= offered_count) return kDefault;
    return *stored;
}

std::optional<ScreenPosition> StoredPosition(const StoredSettings& settings)
{
    if (!settings.left || !settings.top) return std::nullopt;
    // Clamping keeps later arithmetic in range: a stored left of 5000000 becomes 1048576.
    return ScreenPosition{std::clamp(*settings.left, -kPositionLimit, kPositionLimit),
                          std::clamp(*settings.top, -kPositionLimit, kPositionLimit)};
}

std::optional<platform::Priority> StoredPriority(const StoredSettings& settings)
{
    // Testing from the highest down gives the same result as applying LOW, NORMAL, HIGH in turn
    // with the last winning.
    if (settings.priority_high) return platform::Priority::High;
    if (settings.priority_normal) return platform::Priority::Normal;
    if (settings.priority_low) return platform::Priority::Low;
    return std::nullopt;
}

void SetPriorityFlags(StoredSettings& settings, platform::Priority checked)
{
    // At most one flag ends up set, so StoredPriority later reads back exactly this priority.
    settings.priority_low = checked == platform::Priority::Low;
    settings.priority_normal = checked == platform::Priority::Normal;
    settings.priority_high = checked == platform::Priority::High;
}

std::filesystem::path SettingsFilePath(const std::filesystem::path& executable_dir,
                                       const char* xdg_config_home, const char* home)
{
    // An installed program never writes into its program folder, even where it
    // could (root, or a prefix the user owns).
    if (!executable_dir.empty() && !platform::IsInstalledProgramDir(executable_dir) &&
        ::access(executable_dir.c_str(), W_OK) == 0)
        return executable_dir / kSettingsFileName;
    std::filesystem::path config;
    // Only an absolute XDG_CONFIG_HOME is used; a relative or empty one falls back to the home
    // folder.
    if (xdg_config_home && *xdg_config_home == '/')
        config = xdg_config_home;
    else if (home && *home)
        config = std::filesystem::path(home) / ".config";
    else
        return {};
    // A home of /home/u gives /home/u/.config/korvex2/Korvex2M_preview.cfg.
    return config / "korvex2" / kSettingsFileName;
}

}  // namespace korvex::window
