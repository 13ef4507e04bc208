// Sort keys of scores: the score rounded to one decimal, as digits without a
// separator, zero-padded so that a score below 1 000 000 has exactly 7 digits.
#pragma once

#include <string>
#include <string_view>

namespace korvex::batch {

// 1234.5 gives "0012345".
std::string SortKey(double score);

// The key read back as a number and divided by 10: the score rounded to one decimal.
double KeyValue(std::string_view key);

// Numeric order of keys: a longer key is larger (keys carry no sign and are
// zero-padded), keys of one length compare as characters.
bool KeyLess(std::string_view a, std::string_view b);

}  // namespace korvex::batch
