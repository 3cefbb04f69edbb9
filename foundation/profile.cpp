/*
 * Converts settings texts to numbers the way the profile reader did. Integers saturate at the
 * 32-bit limits; decimals are read with a dot in any locale and saturate at the float range.
 */
#include "foundation/profile.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

int ParseProfileInt(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    // The negative limit is 2147483648, so "-2147483648" and anything larger in size become
    // INT_MIN. "3000000000" stops at INT_MAX.
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value >= limit) {
            value = limit;  // the remaining digits cannot bring it back
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

double ParseDecimal(const std::wstring& text)
{
    std::string narrow;
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    if (i < text.size() && text[i] == L'+')
        ++i;
    // At most 64 ASCII characters are copied, so any digit string stays below 1e64, well within
    // double range, and the clamp below does the saturating. from_chars does not take a '+', which
    // is why it was skipped. The fixed format ignores exponents, so "1e5" reads as 1.
    for (; i < text.size() && text[i] < 128 && narrow.size() < 64; ++i)
        narrow.push_back(static_cast<char>(text[i]));
    double value = 0;
    auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    // Like the integers: a number too large for its float saturates.
    return std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX));
}
