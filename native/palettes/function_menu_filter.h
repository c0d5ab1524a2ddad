#pragma once
// The function menu's search: every typed word must occur in a row's label, id or the command's
// English and short names; headers stay with their matching rows.

#include "native/document_toolbar/function_menu_items.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// The search's one white-space rule, for trimming the typed text and for splitting it into words:
// what iswspace calls space, and the ideographic space (U+3000) that an IME types for the space bar.
bool BriselIsSearchSpace(wchar_t ch);
std::wstring_view BriselTrimSearchText(std::wstring_view text);

// Only A to Z are lowered; Chinese and every other character stay as they are.
std::wstring BriselLowerAsciiLetters(std::wstring_view text);

std::vector<BriselFunctionMenuItem> BriselFilterFunctionMenuItems(std::span<const BriselFunctionMenuItem> rows,
                                                                  std::wstring_view query);

}  // namespace brisel
