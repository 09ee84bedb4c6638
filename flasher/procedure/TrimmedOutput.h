// Tool output as the flash reads it: a line or a reason without the blanks
// and line ends around it.
#pragma once

#include <string_view>

inline std::string_view TrimmedOutput(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    while (!text.empty() && kBlanks.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
    while (!text.empty() && kBlanks.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
    return text;
}
