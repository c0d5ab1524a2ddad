#pragma once
// Shared fixtures of the settings tests: a scratch settings file and folder listings.

#include "tests/support/test_support.h"

#include <string>
#include <vector>

namespace brisel::test {

// A scratch folder whose "Brisel\settings-v2.ini" is the settings file; APPDATA points at it.
class SettingsFileFixture {
public:
    SettingsFileFixture();
    const std::wstring& Path() const { return path_; }
    std::wstring Folder() const { return folder_.Join(L"Brisel"); }
    std::string Bytes() const;
    void Write(const std::string& bytes) const;
    // UTF-16LE with a byte-order mark.
    void WriteText(const std::wstring& text) const;
    std::wstring Text() const;
    // Names in the settings folder, sorted.
    std::vector<std::wstring> FolderEntries() const;

private:
    ScratchFolder folder_;
    ScopedEnvironmentVariable appdata_;
    std::wstring path_;
};

std::string Utf16LeWithBom(const std::wstring& text);

}  // namespace brisel::test
