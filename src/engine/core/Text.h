#pragma once
// Small text helpers shared by the engine's parsers (control paths, rich text).
#include <cctype>
#include <cstddef>
#include <string_view>

namespace karvoth {

// ASCII case-insensitive equality: names in bindings and tags are ASCII.
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace karvoth
