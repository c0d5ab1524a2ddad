/*
 * Turns settings text into numbers: int32 values clamped at their limits, finite doubles in
 * decimal or hex-float form, 32-bit hex values that wrap when negative, and 24-bit colours. Each
 * parser allows leading whitespace and one sign, then must consume the whole text, so trailing
 * blanks refuse it. Doubles are copied as ASCII and rounded by std::from_chars, with sign and
 * range handled here.
 */
#include "native/settings/settings_number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace brisel {
namespace {

bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

size_t SkipSpace(std::wstring_view text, size_t pos) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    return pos;
}

// Reads an optional sign; true when negative.
bool ReadSign(std::wstring_view text, size_t* pos) {
    // Only one sign is taken, so "--1" leaves a "-" where a digit is expected and is refused.
    if (*pos < text.size() && (text[*pos] == L'+' || text[*pos] == L'-')) return text[(*pos)++] == L'-';
    return false;
}

bool HasHexPrefix(std::wstring_view text, size_t pos) {
    return pos + 2 < text.size() && text[pos] == L'0' && (text[pos + 1] == L'x' || text[pos + 1] == L'X') &&
           HexValue(text[pos + 2]) >= 0;
}

// Exponent of the first significant digit (digit positions count `weight` each: 1 for decimal
// digits, 4 bits for hexadecimal ones), for telling overflow from underflow.
long long LeadingExponent(std::string_view digits, long long exponent, long long weight) {
    // Trace: "0.05" with exponent -400 finds "5" at position -1, giving -401, an underflow; "12"
    // with exponent 400 gives 402, an overflow. Above zero means a magnitude of at least one;
    // all-zero digits give the minimum, read as underflow.
    const size_t point = digits.find('.');
    const size_t integer_digits = point == std::string_view::npos ? digits.size() : point;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] == '.' || digits[i] == '0') continue;
        const long long position = i < integer_digits ? static_cast<long long>(integer_digits - i)
                                                      : -static_cast<long long>(i - integer_digits - 1);
        return position * weight + exponent;
    }
    return std::numeric_limits<long long>::min();
}

// Reads the digits of an exponent (after "e" or "p" and an optional sign), saturating.
long long ReadExponent(std::wstring_view text, size_t* pos) {
    const bool negative = ReadSign(text, pos);
    long long value = 0;
    while (*pos < text.size() && IsDigit(text[*pos])) {
        // Digits stop accumulating past one billion, so an absurdly long exponent stays huge, and
        // out of range, without overflowing.
        if (value < 1000000000) value = value * 10 + (text[*pos] - L'0');
        ++*pos;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<std::int32_t> BriselParseSettingsInt(std::wstring_view text) {
    size_t pos = SkipSpace(text, 0);
    const bool negative = ReadSign(text, &pos);
    const size_t first = pos;
    long long magnitude = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        // Growth stops just past 2147483648 so long long never overflows; the value is then
        // clamped: "99999999999" gives INT32_MAX and "-2147483648" fits exactly. No digits, or
        // anything after them, refuses the text.
        if (magnitude <= 2147483648LL) magnitude = magnitude * 10 + (text[pos] - L'0');
        ++pos;
    }
    if (pos == first || pos != text.size()) return std::nullopt;
    const long long value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::optional<double> BriselParseSettingsDouble(std::wstring_view text) {
    size_t pos = SkipSpace(text, 0);
    const bool negative = ReadSign(text, &pos);
    // The second form accepts hex with no integer digit, as in "0x.8".
    const bool hex = HasHexPrefix(text, pos) ||
                     (pos + 3 < text.size() && text[pos] == L'0' && (text[pos + 1] == L'x' || text[pos + 1] == L'X') &&
                      text[pos + 2] == L'.' && HexValue(text[pos + 3]) >= 0);
    // std::from_chars in hex mode takes no "0x", so only the digits after it are copied.
    if (hex) pos += 2;
    const auto is_digit = [&](wchar_t c) { return hex ? HexValue(c) >= 0 : IsDigit(c); };
    // The mantissa, copied as ASCII for the exact conversion.
    std::string mantissa;
    size_t digit_count = 0;
    const auto take_digits = [&] {
        while (pos < text.size() && is_digit(text[pos])) {
            mantissa.push_back(static_cast<char>(text[pos++]));
            ++digit_count;
        }
    };
    take_digits();
    if (pos < text.size() && text[pos] == L'.') {
        mantissa.push_back('.');
        ++pos;
        take_digits();
    }
    // No digits: "inf", "nan" and everything else that is not a number.
    if (digit_count == 0) return std::nullopt;
    long long exponent = 0;
    const wchar_t marker = hex ? L'p' : L'e';
    if (pos < text.size() && (text[pos] == marker || text[pos] == marker - (L'a' - L'A'))) {
        size_t after = pos + 1;
        if (after < text.size() && (text[after] == L'+' || text[after] == L'-')) ++after;
        // An exponent marker without digits is not part of the number.
        if (after < text.size() && IsDigit(text[after])) {
            ++pos;
            exponent = ReadExponent(text, &pos);
        }
    }
    if (pos != text.size()) return std::nullopt;

    std::string number = mantissa;
    // The exponent is re-added in decimal; in hex mode it is a power of two.
    if (exponent != 0) number += (hex ? "p" : "e") + std::to_string(exponent);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    // std::from_chars leaves value untouched on out-of-range, hence the explicit zero for
    // underflow.
    if (result.ec == std::errc::result_out_of_range) {
        // Too large overflows to infinity (refused); too small underflows to zero (kept).
        const long long leading = LeadingExponent(mantissa, exponent, hex ? 4 : 1);
        if (leading > 0) return std::nullopt;
        value = 0.0;
    } else if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    // The sign is applied last, so "-0" and a negative underflow give -0.0.
    return negative ? -value : value;
}

// Negative values wrap modulo 2^32, so "-1" gives 0xFFFFFFFF and "-0x10" gives 0xFFFFFFF0; values
// past 32 bits give 0xFFFFFFFF whatever the sign.
std::optional<std::uint32_t> BriselScanWholeHexUnsigned(std::wstring_view text) {
    size_t pos = SkipSpace(text, 0);
    const bool negative = ReadSign(text, &pos);
    if (HasHexPrefix(text, pos)) pos += 2;
    const size_t first = pos;
    unsigned long long value = 0;
    while (pos < text.size() && HexValue(text[pos]) >= 0) {
        // Growth stops once past 32 bits, keeping the 64-bit accumulator from overflowing.
        if (value <= 0xFFFFFFFFull) value = value * 16 + static_cast<unsigned>(HexValue(text[pos]));
        ++pos;
    }
    if (pos == first || pos != text.size()) return std::nullopt;
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;  // saturates like the unsigned conversion
    std::uint32_t result = static_cast<std::uint32_t>(value);
    if (negative) result = 0u - result;
    return result;
}

// The "#" or "0x" prefix is removed only at the very start, and the six-character limit counts
// whitespace and sign too: "#FF8000" gives 0xFF8000, "1234567" is refused.
std::optional<std::uint32_t> BriselParseSettingsRgb(std::wstring_view text) {
    if (!text.empty() && text.front() == L'#') {
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 6) return std::nullopt;
    // The file's colours follow the signed conversion: "-1" is -1, within range, and keeps its low
    // 24 bits as every stored colour does (0xFFFFFF).
    size_t pos = SkipSpace(text, 0);
    const bool negative = ReadSign(text, &pos);
    // BriselScanWholeHexUnsigned would skip blanks and take a sign again, so "- 1" and "--1" are
    // refused here.
    if (pos < text.size() && (IsSpace(text[pos]) || text[pos] == L'+' || text[pos] == L'-')) return std::nullopt;
    const std::optional<std::uint32_t> magnitude = BriselScanWholeHexUnsigned(text.substr(pos));
    if (!magnitude) return std::nullopt;
    if (*magnitude > 0xFFFFFF) return std::nullopt;
    const std::uint32_t value = negative ? 0u - *magnitude : *magnitude;
    return value & 0xFFFFFFu;
}

}  // namespace brisel
