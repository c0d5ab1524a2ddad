#pragma once
// Shared fixtures of the settings tests: a scratch settings file and folder listings.

#include "native/settings/product_settings.h"
#include "tests/support/test_support.h"

#include <functional>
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

// Writes the record with its own transaction (closed before returning, so later loads may open).
bool WriteSettingsRecord(const std::wstring& path, const BriselProductSettings& record,
                         BriselProductSettings* written, std::string* error);

// The message of the std::invalid_argument the action throws; empty when it throws nothing.
std::string ThrownMessage(const std::function<void()>& action);

}  // namespace brisel::test
