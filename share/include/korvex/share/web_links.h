// Addresses of the product's web pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvex::share {

inline constexpr std::string_view kDefaultWebHost = "korvex2.example.org";
inline constexpr std::string_view kDefaultSivSite = "http://siv.example.org/";

inline constexpr std::string_view kFaqPath = "/pages/faq.php";
inline constexpr std::string_view kFeedbackPath = "/pages/contact.php";

// The result table page for a core count text ("8", "4", "3", "2"); none otherwise.
std::optional<std::string_view> ComparisonPagePath(std::string_view core_text);

// "http://" + host + path.
std::string WebPageUrl(std::string_view host, std::string_view path);

// The caption of the comparisons menu entry for a core count text.
std::string ComparisonsCaption(std::string_view core_text);

// The configured host when it is a plain host name (letters, digits, '.', '-', an
// optional ":port" from 1 to 65535), otherwise the default host.
std::string UsableWebHost(std::string_view configured);

// The configured address of the probe tool's maker when it is an http or https
// address whose host passes UsableWebHost's rule, otherwise kDefaultSivSite. Any
// other scheme (file:, custom handlers) is refused: the address comes from a file.
std::string UsableSivSite(std::string_view configured);

}  // namespace korvex::share
