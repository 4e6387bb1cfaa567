/*
 * Trims the text, splits it at the last colon and checks both halves, writing the results only
 * after every check has passed.
 */
#include "net/RelayAddress.h"

#include <cctype>

namespace karvoth {

bool ParseRelayAddress(std::string_view text, std::string& host, int& port) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // With "a:b:1" the host part is "a:b", which the character test then refuses.
    const size_t colon = text.rfind(':');
    std::string_view h = colon == std::string_view::npos ? text : text.substr(0, colon);
    if (h.empty()) return false;
    for (char c : h)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    int p = port;
    if (colon != std::string_view::npos) {
        std::string_view digits = text.substr(colon + 1);
        // At most five digits keeps the sum at 99999 or less, so it cannot overflow before the
        // range check. "00080" gives 80.
        if (digits.empty() || digits.size() > 5) return false;
        p = 0;
        for (char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            p = p * 10 + (c - '0');
        }
        if (p < 1 || p > 65535) return false;
    }
    host = std::string(h);
    port = p;
    return true;
}

}  // namespace karvoth
