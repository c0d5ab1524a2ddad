#pragma once
// Turning a colour profile name, as Photoshop reports it, into ICC profile bytes. A profile is
// only accepted when its own description equals the name; two different installed profiles of
// one name are refused rather than guessed between.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace inkreel {

using IccBytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kMaxIccProfileBytes = 134217728;

// "sRGB" names the standard sRGB profile; every other name stays as it is.
std::string NormaliseProfileName(const std::string& name);

// Header and tag table sane, first "desc" tag equal to the name, and valid for the colour system.
bool IccProfileMatchesName(const IccBytes& profile, const std::string& name);

// The matching profile in the file or the document, else empty. Damaged files are no candidates.
IccBytes ReadIccProfileFile(const std::filesystem::path& path, const std::string& name);
IccBytes ReadPsdEmbeddedProfile(const std::filesystem::path& document, const std::string& name);

std::filesystem::path StandardSrgbProfilePath();
IccBytes StandardSrgbProfile();

// 0: "Display P3", 1: "DCI P3 DCI"; built once, shared and read-only.
const IccBytes& BuiltInIccProfile(int index);

// The folders searched by name: the Windows colour folder, then the Adobe colour folders under
// Common Files (x86), Common Files and the roaming application data.
std::vector<std::filesystem::path> ProfileSearchFolders();

// Adds the folder's matching ".icc"/".icm" files to *kept; throws on a different second match.
void SearchProfileFolder(const std::filesystem::path& folder, const std::string& name, IccBytes* kept);

IccBytes LookupIccProfileByName(const std::string& name);
IccBytes LookupIccProfileByName(const std::string& name, const std::vector<std::filesystem::path>& folders);

// The profile for a recorded frame: embedded in its source document, the standard sRGB profile,
// or looked up by name.
IccBytes ResolveRecordingIccProfile(const std::string& colorProfile, const std::wstring& sourceDocumentPath);

}  // namespace inkreel
