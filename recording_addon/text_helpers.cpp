/*
 * Converts text between UTF-8 and UTF-16 with the Windows API, failing on any invalid sequence
 * instead of substituting characters, and lowers path extensions for name comparisons. Each
 * conversion measures the output first, then fills a buffer of exactly that size.
 */
#include "recording_addon/text_helpers.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace inkreel {

// Empty input returns at once because a zero length makes the API call fail, which would read as
// invalid text. Lengths above INT_MAX are refused because the API takes an int; the explicit
// length keeps any terminator out of the result.
std::wstring Utf8ToWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error("UTF-8 string is too long to convert");
    const int length = static_cast<int>(utf8.size());
    // MB_ERR_INVALID_CHARS makes a malformed byte sequence fail this sizing call, so it throws
    // here rather than producing replacement characters.
    const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0) throw std::runtime_error("Invalid UTF-8 string");
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int written = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed);
    if (written != needed) throw std::runtime_error("Unable to convert UTF-8 string");
    return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    if (wide.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error("Wide string is too long to convert");
    const int length = static_cast<int>(wide.size());
    // WC_ERR_INVALID_CHARS makes unpaired surrogates fail, so bad UTF-16 throws instead of
    // becoming replacement bytes.
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) throw std::runtime_error("Invalid wide string");
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    const int written = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), needed,
                                              nullptr, nullptr);
    if (written != needed) throw std::runtime_error("Unable to convert wide string");
    return utf8;
}

// Only ASCII letters are lowered, and non-ASCII UTF-8 bytes pass through unchanged. A path with no
// extension gives an empty string.
std::string LowercaseExtension(const std::filesystem::path& path) {
    std::string extension = WideToUtf8(path.extension().native());
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

}  // namespace inkreel
