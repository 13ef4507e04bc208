/*
 * Turns memory device records, decoded SPD timings and channel evidence into one MemoryFacts
 * summary. CombineMemoryFacts takes the type and data rate from the device records and falls back
 * to SPD data when those are missing. It then converts each module's SPD times into clock cycles
 * at the running rate and keeps the slowest. Channel counts come either from EDAC sysfs entries or
 * from locator strings; the caller picks which.
 */
#include "korvex/probe/memory_facts.h"

#include "korvex/platform/files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>
#include <set>
#include <system_error>

namespace korvex::probe {

namespace {

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Configured speeds win over rated ones. Configured {0, 2933} with rated {3200} gives 2933, and
// the highest rated speed is used only when every configured speed is 0.
std::uint32_t RunningSpeed(const std::vector<MemoryDevice>& devices)
{
    std::uint32_t configured = 0;
    std::uint32_t rated = 0;
    for (const auto& d : devices) {
        configured = std::max(configured, d.configured_speed);
        rated = std::max(rated, d.speed);
    }
    return configured != 0 ? configured : rated;
}

// The first device whose type code has a name decides. Codes that MemoryTypeName does not know are
// skipped.
std::string DeviceType(const std::vector<MemoryDevice>& devices)
{
    for (const auto& d : devices)
        if (const auto name = MemoryTypeName(d.type_code); !name.empty()) return std::string(name);
    return {};
}

// Each cycle count is maximised on its own, so the result can mix fields from different modules. A
// zero tck, as from an unknown data rate, gives nullopt.
std::optional<TimingCycles> SlowestTimings(const std::vector<SpdTimings>& spds, double tck_ps)
{
    if (spds.empty() || tck_ps <= 0) return std::nullopt;
    TimingCycles worst;
    for (const auto& spd : spds) {
        const auto c = CyclesFor(spd, tck_ps);
        worst = {std::max(worst.cl, c.cl), std::max(worst.trp, c.trp), std::max(worst.trcd, c.trcd),
                 std::max(worst.tras, c.tras)};
    }
    return worst;
}

}  // namespace

std::optional<std::string> ChannelOfLocator(std::string_view locator, std::string_view bank_locator)
{
    // The text is upper-cased first, so the patterns only need capital letters.
    static const std::regex kChannel(R"(CHANNEL[ _-]?([A-Z0-9]+))");
    static const std::regex kDimmLetter(R"(DIMM[ _-]?([A-Z])[0-9])");
    static const std::regex kController(R"(CONTROLLER[ _-]?([0-9]+))");
    // The bank locator comes first, so a channel named there is found before one in the locator.
    const std::string text = Upper(bank_locator) + " " + Upper(locator);
    std::smatch match;
    std::string controller;
    // A controller number prefixes the channel so that equal channel letters on different
    // controllers stay distinct. For example, "Controller0-ChannelA-DIMM0" gives "0/A".
    if (std::regex_search(text, match, kController)) controller = match[1].str() + "/";
    if (std::regex_search(text, match, kChannel)) return controller + match[1].str();
    // Without a CHANNEL word, the letter after DIMM is used, so "DIMM_B1" gives "B".
    if (std::regex_search(text, match, kDimmLetter)) return controller + match[1].str();
    return std::nullopt;
}

std::optional<int> ChannelsFromLocators(const std::vector<MemoryDevice>& devices)
{
    std::set<std::string> channels;
    for (const auto& d : devices) {
        const auto channel = ChannelOfLocator(d.locator, d.bank_locator);
        // A single locator without a channel voids the whole count, so a partial count is never
        // returned.
        if (!channel) return std::nullopt;
        channels.insert(*channel);
    }
    if (channels.empty()) return std::nullopt;
    return static_cast<int>(channels.size());
}

std::optional<int> ChannelsFromEdac(const std::filesystem::path& edac_mc_dir)
{
    static const std::regex kLocation(R"(channel\s+(\d+))");
    std::set<std::string> channels;
    std::error_code error;
    for (const auto& mc : std::filesystem::directory_iterator(edac_mc_dir, error)) {
        std::error_code inner;
        for (const auto& dimm : std::filesystem::directory_iterator(mc.path(), inner)) {
            if (dimm.path().filename().string().rfind("dimm", 0) != 0) continue;
            const auto size = platform::ReadWholeFile(dimm.path() / "size");
            const auto location = platform::ReadWholeFile(dimm.path() / "dimm_location");
            std::smatch match;
            // Only populated slots count. A missing file, or a size that parses to 0 or less, is
            // skipped.
            if (!size || !location || std::atoll(size->c_str()) <= 0) continue;
            // The key joins controller and channel, so channel 0 on mc0 and channel 0 on mc1 count
            // as two.
            if (std::regex_search(*location, match, kLocation))
                channels.insert(mc.path().filename().string() + "/" + match[1].str());
        }
    }
    if (channels.empty()) return std::nullopt;
    return static_cast<int>(channels.size());
}

MemoryFacts CombineMemoryFacts(const std::vector<MemoryDevice>& devices, const std::vector<SpdTimings>& spds,
                               std::optional<int> channels)
{
    MemoryFacts facts;
    facts.type = DeviceType(devices);
    // With no named device type, the first SPD's type is used.
    if (facts.type.empty() && !spds.empty()) facts.type = spds.front().type;
    facts.data_rate = RunningSpeed(devices);
    if (facts.data_rate == 0 && !spds.empty()) {
        double slowest = 0;
        // The largest minimum tCK belongs to the slowest module, which sets the rate all modules
        // can run at. For example, 625 ps gives 3200.
        for (const auto& spd : spds) slowest = std::max(slowest, spd.tck_min_ps);
        facts.data_rate = DataRateFromTck(slowest);
    }
    facts.channels = channels;
    // tck is recomputed from the rounded rate, so 3200 gives 625 ps. A rate of 0 gives tck 0, and
    // then there are no timings.
    facts.timings = SlowestTimings(spds, TckFromDataRate(facts.data_rate));
    for (const auto& d : devices)
        facts.modules.push_back({d.locator, d.size_mb, std::string(MemoryTypeName(d.type_code)),
                                 d.configured_speed != 0 ? d.configured_speed : d.speed});
    return facts;
}

}  // namespace korvex::probe
