#include "native/palettes/function_menu_filter.h"

#include "native/app/text_conversion.h"
#include "native/palettes/command_catalog.h"

#include <sstream>

namespace brisel {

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
    std::wistringstream stream{BriselLowerAsciiLetters(query)};
    for (std::wstring word; stream >> word;) words.push_back(std::move(word));
    if (words.empty()) return {rows.begin(), rows.end()};

    std::vector<bool> matches(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BriselFunctionMenuItem& row = rows[i];
        if (row.rowKind != kBriselMenuRowItem) continue;
        std::wstring text = row.label;
        text.push_back(L' ');
        for (const char byte : row.slot.action) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
        if (const BriselCommandCatalogEntry* command = BriselFindCommand(row.slot.action)) {
            text.push_back(L' ');
            text += command->englishName;
            text.push_back(L' ');
            text += BriselUtf8ToWideReplacing(command->label);
        }
        text = BriselLowerAsciiLetters(text);
        bool all = true;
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
