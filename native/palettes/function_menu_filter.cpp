/*
 * Turns a typed query into lower-cased words and keeps the function-menu rows whose text contains
 * all of them, in their original order. Item rows are matched against a string built from their
 * label, action id and catalog names. Header rows survive only when an item of the same group and
 * section survived.
 */
#include "native/palettes/function_menu_filter.h"

#include "native/app/text_conversion.h"
#include "native/palettes/command_catalog.h"

#include <cwctype>

namespace brisel {

bool BriselIsSearchSpace(wchar_t ch) { return ch == L'\u3000' || std::iswspace(static_cast<wint_t>(ch)) != 0; }

std::wstring_view BriselTrimSearchText(std::wstring_view text) {
    while (!text.empty() && BriselIsSearchSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && BriselIsSearchSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Makes a copy and maps only A to Z, so "Blur Ä" becomes "blur Ä".
std::wstring BriselLowerAsciiLetters(std::wstring_view text) {
    std::wstring lowered(text);
    for (wchar_t& ch : lowered) {
        if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
    }
    return lowered;
}

std::vector<BriselFunctionMenuItem> BriselFilterFunctionMenuItems(std::span<const BriselFunctionMenuItem> rows,
                                                                  std::wstring_view query) {
    std::vector<std::wstring> words;
    const std::wstring lowered = BriselLowerAsciiLetters(query);
    // Splits on search spaces and skips runs of them, so "  Gauss   blur" gives the words "gauss"
    // and "blur".
    for (std::size_t at = 0; at < lowered.size();) {
        if (BriselIsSearchSpace(lowered[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < lowered.size() && !BriselIsSearchSpace(lowered[end])) ++end;
        words.push_back(lowered.substr(at, end - at));
        at = end;
    }
    // An empty or all-space query keeps every row, headers included.
    if (words.empty()) return {rows.begin(), rows.end()};

    std::vector<bool> matches(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BriselFunctionMenuItem& row = rows[i];
        if (row.rowKind != kBriselMenuRowItem) continue;
        std::wstring text = row.label;
        text.push_back(L' ');
        // Each byte of the action id becomes one wchar_t, so ASCII ids compare as typed.
        for (const char byte : row.slot.action) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
        if (const BriselCommandCatalogEntry* command = BriselFindCommand(row.slot.action)) {
            text.push_back(L' ');
            text += command->englishName;
            text.push_back(L' ');
            text += BriselUtf8ToWideReplacing(command->label);
        }
        text = BriselLowerAsciiLetters(text);
        bool all = true;
        // Words may match anywhere and in any order: "blur gauss" matches "gaussian blur".
        for (const std::wstring& word : words) {
            if (text.find(word) == std::wstring::npos) {
                all = false;
                break;
            }
        }
        matches[i] = all;
    }
    std::vector<BriselFunctionMenuItem> result;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bool keep = matches[i];
        // Header rows never match by themselves; any other non-item row is dropped whenever a
        // query is present.
        if (!keep && rows[i].rowKind == kBriselMenuRowHeader) {
            for (std::size_t j = 0; j < rows.size() && !keep; ++j) {
                keep = matches[j] && rows[j].groupIndex == rows[i].groupIndex && rows[j].section == rows[i].section;
            }
        }
        if (keep) result.push_back(rows[i]);
    }
    return result;
}

}  // namespace brisel
