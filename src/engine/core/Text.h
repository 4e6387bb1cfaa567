#pragma once
// Small text helpers shared by the parsers of names, tags, flags and files.
#include <cctype>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>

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

// The whole of `text` read as a number: no spaces, no trailing characters.
// `out` is left as it was when the text is not one.
template <class T>
bool ParseWhole(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

}  // namespace karvoth
