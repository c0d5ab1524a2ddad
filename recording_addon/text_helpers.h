#pragma once
// Strict UTF-8 / UTF-16 conversion with the add-on's own failure texts.

#include <filesystem>
#include <string>
#include <string_view>

namespace inkreel {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
inline std::string WideToUtf8(const std::wstring& wide) { return WideToUtf8(std::wstring_view(wide)); }
inline std::string WideToUtf8(const std::filesystem::path& path) { return WideToUtf8(std::wstring_view(path.native())); }

// The path's extension in UTF-8 with ASCII letters lowered (".PNG" gives ".png").
std::string LowercaseExtension(const std::filesystem::path& path);

}  // namespace inkreel
