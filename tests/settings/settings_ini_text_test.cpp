/*
 * Checks the INI text helpers on wide strings: lookups by section and key, edits that insert,
 * replace or remove one key, and the quoting that lets any one-line value read back unchanged. Set
 * edits a copy and also checks the edit's success flag, so each expectation compares whole texts.
 * A refused edit must return false and leave the text as it was.
 */
#include "native/settings/settings_ini_text.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// A null value becomes an empty optional, which asks BriselSetIniValue to remove the key; expect
// defaults to true for edits that must succeed.
std::wstring Set(std::wstring text, const wchar_t* section, const wchar_t* key, const wchar_t* value,
                 bool expect = true) {
    std::optional<std::wstring_view> v;
    if (value != nullptr) v = value;
    EXPECT_EQ(BriselSetIniValue(&text, section, key, v), expect);
    return text;
}

TEST(SettingsIniText, LookupFollowsTheLineGrammar) {
    const std::wstring text =
        L"x=0\r\n"
        L"[ Sec ] trailing\r\n"
        L"  Alpha  =  'one'  \r\n"
        L"; beta=commented\n"
        L"beta = a;b=c\n"
        L"gamma= \"'q'\" \r\n"
        L"dup=first\r\n"
        L"dup=second\r\n"
        L"[Other]\n"
        L"alpha=other\n"
        L"[sec]\n"
        L"late=yes\r";
    // The cases show several rules. Section and key names match without regard to case. Quotes
    // around a value are stripped. A semicolon starts a comment only at the start of a line. The
    // first duplicate wins. A key above any header belongs to no section. A later header with the
    // same name continues the section. A lone CR ends the final line.
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        std::optional<std::wstring> value;
    } cases[] = {
        {L"sec", L"ALPHA", L"one"},   {L"Sec", L"beta", L"a;b=c"},   {L"sec", L"gamma", L"'q'"},
        {L"sec", L"dup", L"first"},   {L"other", L"alpha", L"other"}, {L"sec", L"late", L"yes"},
        {L"sec", L"x", std::nullopt}, {L"", L"x", std::nullopt},      {L"sec", L"; beta", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BriselFindIniValue(text, c.section, c.key), c.value) << c.section << L"/" << c.key;
    }
}

TEST(SettingsIniText, SetReplacesInPlaceAndInsertsAtTheEndOfTheSection) {
    const std::wstring base = L"[A]\r\nx=1\r\n[B]\r\ny=2\r\n";
    EXPECT_EQ(Set(base, L"A", L"z", L"5"), L"[A]\r\nx=1\r\nz=5\r\n[B]\r\ny=2\r\n");
    EXPECT_EQ(Set(base, L"D", L"w", L"1"), base + L"[D]\r\nw=1\r\n");
    // A key above every header is not in section A, so A is created at the end of the text.
    EXPECT_EQ(Set(L"x=1", L"A", L"x", L"2"), L"x=1\r\n[A]\r\nx=2\r\n");
    // Replacing keeps the key's own spelling and the text up to the equals sign, and drops the old
    // value together with its trailing comment.
    EXPECT_EQ(Set(L"[S]\nKey = old ; note\n", L"s", L"key", L"new"), L"[S]\nKey =new\n");
    // Only the first of two duplicates is replaced.
    EXPECT_EQ(Set(L"[S]\r\nk=1\r\nk=2\r\n", L"S", L"K", L"3"), L"[S]\r\nk=3\r\nk=2\r\n");
    // A lone LF line end stays; inserted lines use CR LF.
    EXPECT_EQ(Set(L"[S]\nk=1", L"S", L"n", L"2"), L"[S]\nk=1\r\nn=2\r\n");
    // A final lone CR already ends the line: no "\r\r\n" and no stray CR in the last value.
    const std::wstring after_cr = Set(L"[S]\r\nk=1\r", L"S", L"n", L"2");
    EXPECT_EQ(after_cr, L"[S]\r\nk=1\r\nn=2\r\n");
    EXPECT_EQ(BriselFindIniValue(after_cr, L"S", L"k"), L"1");
    // An empty value is written with nothing after the equals sign.
    EXPECT_EQ(Set(L"", L"S", L"k", L""), L"[S]\r\nk=\r\n");
    // Only the first matching section receives a new key.
    EXPECT_EQ(Set(L"[S]\r\na=1\r\n[T]\r\n[s]\r\n", L"S", L"b", L"2"), L"[S]\r\na=1\r\nb=2\r\n[T]\r\n[s]\r\n");
}

TEST(SettingsIniText, QuotingMakesEveryValueReadBackUnchanged) {
    const wchar_t* values[] = {L" lead", L"trail\t", L"'a'", L"\"b\"", L"'", L"plain", L"", L"a;b", L"x=y", L"'mixed\""};
    for (const wchar_t* value : values) {
        const std::wstring text = Set(L"", L"S", L"k", value);
        EXPECT_EQ(BriselFindIniValue(text, L"S", L"k"), std::wstring(value)) << text;
    }
    // Quotes are added only where a bare value would not read back, such as leading or trailing
    // blanks or surrounding quotes; an inner space needs none.
    EXPECT_EQ(BriselQuoteIniValue(L" a"), L"\" a\"");
    EXPECT_EQ(BriselQuoteIniValue(L"'a'"), L"\"'a'\"");
    EXPECT_EQ(BriselQuoteIniValue(L"a b"), L"a b");
}

TEST(SettingsIniText, RemovalTakesEveryDuplicateAndKeepsHeaders) {
    const std::wstring text = L"[S]\r\nk=1\r\nother=2\r\n[T]\r\nk=9\r\n[s]\r\nK=3";
    // Removal applies to every section that matches without regard to case, here [S] and [s],
    // while [T] keeps its k; a last line without a line end is removed too.
    EXPECT_EQ(Set(text, L"S", L"k", nullptr), L"[S]\r\nother=2\r\n[T]\r\nk=9\r\n[s]\r\n");
    EXPECT_EQ(Set(L"[S]\r\nk=1\r\n", L"S", L"k", nullptr), L"[S]\r\n");
    EXPECT_EQ(Set(L"[S]\r\n", L"S", L"absent", nullptr), L"[S]\r\n");
}

TEST(SettingsIniText, RefusesNamesAndValuesThatDoNotFitOneLine) {
    const std::wstring text = L"[S]\r\nk=1\r\n";
    const struct {
        const wchar_t* section;
        std::wstring key;
        std::optional<std::wstring> value;
    } cases[] = {
        {L"", L"k", L"1"},      {L"S", L"", L"1"},          {L"S]", L"k", L"1"},      {L"[S", L"k", L"1"},
        {L"S", L"k=", L"1"},    {L"S", L"k;", L"1"},        {L"S", L"[k", L"1"},      {L"S", L"k", L"a\nb"},
        {L"S", L"k", L"a\rb"},  {L"S", std::wstring(L"k\0", 2), L"1"}, {L"S\n", L"k", L"1"},
        {L"S", L"k", std::wstring(L"a\0b", 3)}, {L"S", L"k\r", std::nullopt},
    };
    for (const auto& c : cases) {
        std::wstring copy = text;
        std::optional<std::wstring_view> value;
        if (c.value) value = *c.value;
        // Each refused call works on a fresh copy, so the equality check shows that the refusal
        // left no partial edit.
        EXPECT_FALSE(BriselSetIniValue(&copy, c.section, c.key, value)) << c.section << L"/" << c.key;
        EXPECT_EQ(copy, text);
    }
}

}  // namespace
}  // namespace brisel
