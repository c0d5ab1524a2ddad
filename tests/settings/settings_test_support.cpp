/*
 * Builds the scratch settings file the settings tests share. The constructor makes a scratch
 * folder, points APPDATA at it and puts the settings path in a subfolder; the members then write,
 * read, decode and list that file. folder_ is declared before appdata_ and path_, so it is built
 * before either of them, and both use its path.
 */
#include "tests/settings/settings_test_support.h"

#include <windows.h>

#include <algorithm>

namespace brisel::test {

SettingsFileFixture::SettingsFileFixture()
    : folder_(L"brisel-settings"), appdata_(L"APPDATA", &folder_.Path()), path_(folder_.Join(L"Brisel\\settings-v2.ini")) {}

std::string SettingsFileFixture::Bytes() const {
    std::string bytes;
    // The result is ignored, so a missing file reads as an empty string.
    ReadFileBytes(path_, &bytes);
    return bytes;
}

void SettingsFileFixture::Write(const std::string& bytes) const {
    ::CreateDirectoryW(Folder().c_str(), nullptr);
    WriteFileBytes(path_, bytes);
}

void SettingsFileFixture::WriteText(const std::wstring& text) const { Write(Utf16LeWithBom(text)); }

std::wstring SettingsFileFixture::Text() const {
    const std::string bytes = Bytes();
    std::wstring text;
    // Starts at 2 to skip the byte-order mark without checking it, and joins each low byte with
    // the high byte after it. A trailing odd byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

std::vector<std::wstring> SettingsFileFixture::FolderEntries() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileW((Folder() + L"\\*").c_str(), &entry);
    // A missing folder gives an empty list.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    // Sorting makes the list comparable with a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Utf16LeWithBom(const std::wstring& text) {
    // The mark comes first, then each UTF-16 unit low byte first.
    std::string bytes("\xFF\xFE", 2);
    for (const wchar_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace brisel::test
