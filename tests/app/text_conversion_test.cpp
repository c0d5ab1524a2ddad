#include "native/app/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel {
namespace {

// A byte that cannot start a sequence, followed by continuation bytes: none of them may be read
// as part of a character, so the replacing conversion gives one U+FFFD for every byte and resumes
// at the next character.
TEST(TextConversion, ALeadByteThatCannotStartASequenceIsRefusedOrReplacedBytePerByte) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"continuation byte", "\x80\x80\x80\x80"},
        {"overlong two-byte lead C0", "\xC0\xAF"},
        {"overlong two-byte lead C1", "\xC1\xBF\xBF"},
        {"lead above U+10FFFF", "\xF5\x80\x80\x80"},
        {"five-byte lead", "\xF8\x88\x80\x80"},
        {"FF", "\xFF\xBF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.bytes + "A";
        EXPECT_FALSE(BriselUtf8ToWide(text).has_value());
        EXPECT_FALSE(BriselIsValidUtf8(text));
        EXPECT_EQ(BriselUtf8ToWideReplacing(text), std::wstring(c.bytes.size(), L'\xFFFD') + L"A");
    }
}

}  // namespace
}  // namespace brisel
