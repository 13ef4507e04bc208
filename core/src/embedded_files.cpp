/*
 * Hands out the embedded engine library's bytes and the embedded reference text, the latter viewed
 * in place as characters.
 */
#include "korvex/embedded_files.h"

namespace korvex {

namespace embedded {
std::span<const unsigned char> engine_library();
std::span<const unsigned char> reference_text();
}  // namespace embedded

std::span<const unsigned char> EngineImage() { return embedded::engine_library(); }

std::string_view ReferenceText()
{
    const auto bytes = embedded::reference_text();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace korvex
