#pragma once
// UTF-8 <-> UTF-16 conversions. User texts, paths and protocol data convert strictly;
// error texts and display-only texts convert with replacement.

#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// Strict: fails on any invalid sequence (overlong forms, surrogates, values above U+10FFFF, truncation).
std::optional<std::wstring> BriselUtf8ToWide(std::string_view utf8);
// Strict: fails on an unpaired surrogate.
std::optional<std::string> BriselWideToUtf8(std::wstring_view wide);

// Replacing: each invalid sequence or unpaired surrogate becomes U+FFFD.
std::wstring BriselUtf8ToWideReplacing(std::string_view utf8);
std::string BriselWideToUtf8Replacing(std::wstring_view wide);

bool BriselIsValidUtf8(std::string_view utf8);

}  // namespace brisel
