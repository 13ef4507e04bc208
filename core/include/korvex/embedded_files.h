// Files carried inside the program.
#pragma once

#include <span>
#include <string_view>

namespace korvex {

// The engine library (libkorvexengine.so) as it was built with the program.
std::span<const unsigned char> EngineImage();

// "\r\n3." + the first 131073 decimals of pi + "...", computed by the engine when
// the program was built. Shown in place of a raw digit file.
std::string_view ReferenceText();

}  // namespace korvex
