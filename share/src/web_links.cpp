/*
 * Finds comparison pages by core count, joins host and path into http URLs and builds the caption.
 * It also checks the configured web host and site. Each check returns the configured text
 * unchanged when it passes and its default otherwise. UsableSivSite runs UsableWebHost on its host
 * part.
 */
#include "korvex/share/web_links.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace korvex::share {

std::optional<std::string_view> ComparisonPagePath(std::string_view core_text)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPages{{
        {"8", "/pages/result-browser/top10---tandor--/8core.php"},
        {"4", "/pages/result-browser/top10---tandor--/quadcore.php"},
        {"3", "/pages/result-browser/top10---tandor--/tripplecore.php"},
        {"2", "/pages/result-browser/top10---tandor--/dualcore.php"},
    }};
    // Only the exact texts "8", "4", "3" and "2" match, so "6" gives nothing.
    for (const auto& [cores, path] : kPages)
        if (core_text == cores) return path;
    return std::nullopt;
}

std::string WebPageUrl(std::string_view host, std::string_view path)
{
    // No separator is added, so the path must begin with "/", as every page path above does.
    std::string url = "http://";
    url += host;
    url += path;
    return url;
}

std::string ComparisonsCaption(std::string_view core_text)
{
    std::string caption = "... with online \"Tandor (";
    caption += core_text;
    caption += "core)\" results";
    return caption;
}

namespace {

// A port number of at most five digits names a port from 1 to 65535.
bool InPortRange(std::string_view digits)
{
    unsigned value = 0;
    // The caller admits at most five digits, so the value stays below 100000 and cannot overflow.
    for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    return value >= 1 && value <= 65535;
}

}  // namespace

std::string UsableWebHost(std::string_view configured)
{
    const auto colon = configured.find(':');
    const auto name = configured.substr(0, colon);
    // Splits at the first colon: "host:8080" gives name "host" and port "8080". "host:" gives an
    // empty port, which fails the digit check below.
    const auto port = colon == std::string_view::npos ? std::string_view{} : configured.substr(colon + 1);
    const auto host_char = [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; };
    const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    const bool name_ok = !name.empty() && name.front() != '-' && name.front() != '.' &&
                         std::all_of(name.begin(), name.end(), host_char);
    const bool port_digits = !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), digit);
    const bool port_ok = colon == std::string_view::npos || (port_digits && InPortRange(port));
    if (name_ok && port_ok) return std::string(configured);
    return std::string(kDefaultWebHost);
}

std::string UsableSivSite(std::string_view configured)
{
    std::string_view rest;
    for (const std::string_view scheme : {"http://", "https://"})
        if (configured.starts_with(scheme)) rest = configured.substr(scheme.size());
    const auto host_end = std::min(rest.find('/'), rest.size());
    const std::string_view host = rest.substr(0, host_end);
    const std::string_view path = rest.substr(host_end);
    const auto path_char = [](unsigned char c) { return c > ' ' && c < 0x7f && c != '\\'; };
    // The host must pass UsableWebHost unchanged, port included. The path may hold any printable
    // ASCII except spaces and backslashes.
    const bool usable = !host.empty() && UsableWebHost(host) == host &&
                        std::all_of(path.begin(), path.end(), path_char);
    return usable ? std::string(configured) : std::string(kDefaultSivSite);
}

}  // namespace korvex::share
