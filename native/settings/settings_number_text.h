#pragma once
// Explicit parsers for the number texts of the settings file and patches. They accept and refuse
// the same texts on every toolchain, unlike the C runtimes' conversions.

#include <cstdint>
#include <optional>
#include <string_view>

namespace brisel {

// A whole decimal integer: leading white space, an optional sign, digits, nothing after them.
// Values beyond the signed 32-bit range saturate at its limits.
std::optional<std::int32_t> BriselParseSettingsInt(std::wstring_view text);

// A whole decimal or hexadecimal ("0x", optional "p" exponent) floating-point text with an
// optional sign and leading white space; only finite results ("inf" and "nan" are refused).
std::optional<double> BriselParseSettingsDouble(std::wstring_view text);

// A colour as stored in the file: "#" or (for texts longer than two) "0x" removed, then 1 to 6
// characters forming a whole hexadecimal number of at most 0xFFFFFF.
std::optional<std::uint32_t> BriselParseSettingsRgb(std::wstring_view text);

// Scans an unsigned hexadecimal number the way the standard string-to-unsigned conversion with
// base 16 does (white space, sign, "0x" prefix); gives a value only when the whole text was used.
// A minus sign negates in unsigned 32-bit arithmetic.
std::optional<std::uint32_t> BriselScanWholeHexUnsigned(std::wstring_view text);

}  // namespace brisel
