// The program's texts are UTF-8 std::strings; Qt's are QStrings.
#pragma once

#include <QString>
#include <string_view>

namespace korvex {

inline QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace korvex
