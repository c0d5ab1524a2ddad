#pragma once
// The settings INI text, edited in place line by line: comments, blank lines, spacing, key case,
// order and duplicates survive every change. Works on UTF-16 code units.

#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// Value of the first matching key line in any matching section; names compare ASCII
// case-insensitively. Key lines before the first section header are never found.
std::optional<std::wstring> BriselFindIniValue(std::wstring_view text, std::wstring_view section,
                                               std::wstring_view key);

// With a value: replaces the first matching key's value where it stands, or inserts the key at
// the end of the first matching section, or appends the section. Without: removes every matching
// key line. False (text unchanged) when a name or the value cannot be written as one INI line.
bool BriselSetIniValue(std::wstring* text, std::wstring_view section, std::wstring_view key,
                       const std::optional<std::wstring_view>& value);

// The value as written after "=", quoted only where the reader would otherwise change it.
std::wstring BriselQuoteIniValue(std::wstring_view value);

}  // namespace brisel
