/*
 * Table tests for the parsers that turn settings text into numbers: 32-bit integers, finite
 * doubles and 24-bit RGB colours, plus the narrow-string colour parser used for patches. Each case
 * gives the text and either the expected value or nullopt for a refusal. For integers and doubles,
 * leading whitespace is accepted while any trailing character, even a space, makes the text
 * refused.
 */
#include "native/settings/settings_number_text.h"
#include "native/settings/settings_patch_readers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brisel {
namespace {

// Out-of-range integers are clamped, not refused: 2147483648 gives 2147483647 and
// -99999999999999999999 gives -2147483648. Only ASCII decimal digits count, so hexadecimal,
// fractions, a no-break space and full-width digits are refused.
TEST(SettingsNumberText, IntegersFollowTheDecimalRulesAndSaturate) {
    const struct {
        const wchar_t* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {L"0", 0},
        {L"27", 27},
        {L"+5", 5},
        {L"-5", -5},
        {L" \t\n\v\f\r42", 42},
        {L"0042", 42},
        {L"2147483647", 2147483647},
        {L"2147483648", 2147483647},
        {L"99999999999999999999", 2147483647},
        {L"-2147483648", -2147483647 - 1},
        {L"-99999999999999999999", -2147483647 - 1},
        {L"", std::nullopt},
        {L" ", std::nullopt},
        {L"+", std::nullopt},
        {L"5 ", std::nullopt},
        {L"5x", std::nullopt},
        {L"1.0", std::nullopt},
        {L"0x10", std::nullopt},
        {L"--1", std::nullopt},
        {L"\x00A0" L"1", std::nullopt},
        {L"\xFF11", std::nullopt},  // full-width digit
    };
    for (const auto& c : cases) EXPECT_EQ(BriselParseSettingsInt(c.text), c.value) << c.text;
}

// A result that overflows to infinity is refused, while one that underflows to zero is kept;
// spellings of infinity and NaN are refused outright.
TEST(SettingsNumberText, DoublesAcceptDecimalAndHexadecimalFormsAndOnlyFiniteResults) {
    const struct {
        const wchar_t* text;
        std::optional<double> value;
    } cases[] = {
        {L"600", 600.0},
        {L"600.000000", 600.0},
        {L"1.75", 1.75},
        {L"-2.5", -2.5},
        {L"+.5", 0.5},
        {L"5.", 5.0},
        {L"  3e2", 300.0},
        {L"3E-2", 0.03},
        {L"0x1p4", 16.0},
        {L"0X1.8P1", 3.0},
        {L"0x.8", 0.5},
        {L"0xA", 10.0},
        {L"1e-400", 0.0},  // underflow is finite
        {L"1e400", std::nullopt},
        {L"0x1p5000", std::nullopt},
        {L"inf", std::nullopt},
        {L"-Infinity", std::nullopt},
        {L"nan", std::nullopt},
        {L"NAN(1)", std::nullopt},
        {L"", std::nullopt},
        {L".", std::nullopt},
        {L"e5", std::nullopt},
        {L"1e", std::nullopt},  // the exponent marker without digits is left over
        {L"1e+", std::nullopt},
        {L"0x", std::nullopt},
        {L"0xg", std::nullopt},
        {L"1.5 ", std::nullopt},
        {L"1,5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BriselParseSettingsDouble(c.text), c.value) << c.text;
}

// After an optional 0x or # prefix, at most six hexadecimal digits are taken. A negative value
// keeps its low 24 bits: -fffff is -1048575, and 0x1000000 - 0xFFFFF = 0xF00001.
TEST(SettingsNumberText, ColoursAcceptThePrefixesAndAtMostSixDigits) {
    const struct {
        const wchar_t* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {L"0xff00ff", 0xFF00FF}, {L"#FF00FF", 0xFF00FF}, {L"FF00FF", 0xFF00FF}, {L"#0", 0},
        {L"0X1", 1},             {L"0x", std::nullopt},  {L"#", std::nullopt},   {L"", std::nullopt},
        {L"#1234567", std::nullopt}, {L"#gg0000", std::nullopt}, {L"ff00ff ", std::nullopt},
        {L"#-0", 0},             {L"# ff", 0xFF},        {L"#0x0fff", 0xFFF},
        // Signed like wcstol, then the low 24 bits: a negative value is a colour too.
        {L"#-1", 0xFFFFFF},      {L"-fffff", 0xF00001},  {L"#--1", std::nullopt}, {L"#-+1", std::nullopt},
        {L"# -0x10", 0xFFFFF0},  {L"#- 1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BriselParseSettingsRgb(c.text), c.value) << c.text;

    // The patch parser takes the same prefixes and the same digit limit, but it refuses a minus
    // sign while accepting a plus.
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } patch_cases[] = {
        {"#ffb219", 0xFFB219}, {"FFB219", 0xFFB219},    {"0xffb219", 0xFFB219}, {"#0", 0},
        {"#", std::nullopt},   {"#1234567", std::nullopt}, {"ffb219 ", std::nullopt}, {"#gg0000", std::nullopt},
        {"0x", std::nullopt},  {"", std::nullopt},      {"-1", std::nullopt},   {"+ff", 0xFF},
    };
    for (const auto& c : patch_cases) EXPECT_EQ(BriselParseRgbColor(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace brisel
