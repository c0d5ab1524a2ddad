/*
 * Finds the RGB ICC profile that a recording should embed, given the profile name reported for the
 * sampled document. ResolveRecordingIccProfile tries, in order, the profile embedded in the source
 * PSD or PSB, the Windows standard sRGB file, and then a name search across the Windows colour
 * folder and the Adobe colour folders, falling back to two profiles built into the binary. Every
 * candidate, whether read from a file or from a document, passes the same test before it is used:
 * a bounded header check, a match between its first "desc" tag and the requested name, and
 * validation by the Windows colour system. The name search keeps one matching profile across all
 * folders and fails if two different profiles match.
 */
#include "recording_addon/icc_profile.h"

#include "recording_addon/text_helpers.h"

#include <windows.h>
#include <icm.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace inkreel {

// The two built-in profiles, generated from resources/ at build time.
extern const std::uint8_t kBuiltInDisplayP3[];
extern const std::size_t kBuiltInDisplayP3Size;
extern const std::uint8_t kBuiltInDciP3Dci[];
extern const std::size_t kBuiltInDciP3DciSize;

namespace {

// NormaliseProfileName maps the short name "sRGB" to this one, so both spellings look up the same
// profile.
constexpr const char* kStandardSrgbName = "sRGB IEC61966-2.1";
// LCS_sRGB spelled out: the header's multi-character constant draws a warning.
constexpr DWORD kLogicalColourSpaceSrgb = 0x73524742;
// The constant is compared to the four characters packed big-endian, one byte each.
static_assert(kLogicalColourSpaceSrgb == ('s' << 24 | 'R' << 16 | 'G' << 8 | 'B'));

// ICC and PSD store multi-byte integers big-endian; this reads four bytes into host order.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

bool SignatureIs(const std::uint8_t* p, const char* signature) { return std::memcmp(p, signature, 4) == 0; }

bool HeaderAccepted(const std::uint8_t* header) {
    // The fields read here sit at fixed offsets in the 128-byte ICC header: device class at 12,
    // data colour space at 16, connection space at 20 and the "acsp" signature at 36.
    const std::uint8_t* device_class = header + 12;
    const bool class_ok = SignatureIs(device_class, "mntr") || SignatureIs(device_class, "scnr") ||
                          SignatureIs(device_class, "prtr") || SignatureIs(device_class, "spac");
    return class_ok && SignatureIs(header + 16, "RGB ") &&
           (SignatureIs(header + 20, "XYZ ") || SignatureIs(header + 20, "Lab ")) && SignatureIs(header + 36, "acsp");
}

// Big-endian UTF-16 text against the name; one trailing NUL character is ignored.
bool Utf16BeEquals(const std::uint8_t* text, std::size_t bytes, const std::wstring& name) {
    if (bytes % 2 != 0) return false;
    std::size_t count = bytes / 2;
    // Only one trailing NUL is dropped, so text ending in two NUL characters is one character too
    // long to match.
    if (count > 0 && Be16(text + 2 * (count - 1)) == 0) --count;
    if (count != name.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        // Each wchar_t is narrowed to 16 bits, so the comparison is by UTF-16 code unit, which
        // matches the Windows wchar_t width.
        if (Be16(text + 2 * i) != static_cast<std::uint16_t>(name[i])) return false;
    }
    return true;
}

bool DescriptionMatches(const std::uint8_t* tag, std::size_t size, const std::string& name) {
    if (size < 12) return false;
    std::wstring wide_name;
    try {
        // A name that cannot be converted to wide text never matches, rather than failing the
        // whole lookup.
        wide_name = Utf8ToWide(name);
    } catch (const std::exception&) {
        return false;
    }
    if (SignatureIs(tag, "desc")) {
        const std::uint32_t n = Be32(tag + 8);
        // For "desc", `n` counts the ASCII characters including their NUL, and the text must fit
        // inside the tag. Example: size 40, n 10 uses bytes 12 to 21.
        if (n < 1 || n > size - 12 || tag[12 + n - 1] != 0) return false;
        const std::string ascii(reinterpret_cast<const char*>(tag + 12), n - 1);
        // The ASCII text is normalised the same way as the requested name, so a profile whose
        // description reads "sRGB" matches the standard sRGB name.
        if (NormaliseProfileName(ascii) == name) return true;
        const std::size_t unicode = 12 + std::size_t{n};
        // After the ASCII text come a 4-byte language code, a 4-byte count of UTF-16 characters,
        // then the characters. In the example above unicode is 22, 18 bytes remain, and u may be
        // at most (18 - 8) / 2 = 5.
        if (size - unicode < 8) return false;
        const std::uint32_t u = Be32(tag + unicode + 4);
        if (u < 1 || u > (size - unicode - 8) / 2) return false;
        return Utf16BeEquals(tag + unicode + 8, std::size_t{u} * 2, wide_name);
    }
    if (SignatureIs(tag, "mluc")) {
        if (size < 16) return false;
        const std::uint32_t count = Be32(tag + 8);
        const std::uint32_t record_size = Be32(tag + 12);
        // Dividing instead of multiplying keeps count * record_size from overflowing while
        // checking that every record fits after the 16-byte header.
        if (record_size < 12 || (size - 16) / record_size < count) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* record = tag + 16 + std::size_t{i} * record_size;
            const std::uint32_t length = Be32(record + 4);
            const std::uint32_t offset = Be32(record + 8);
            // Record offsets are counted from the start of the tag; a record pointing outside the
            // tag is skipped, and the remaining ones are still tried.
            if (offset > size || length > size - offset) continue;
            if (Utf16BeEquals(tag + offset, length, wide_name)) return true;
        }
    }
    return false;
}

bool ValidForColourSystem(const IccBytes& profile) {
    PROFILE memory{};
    memory.dwType = PROFILE_MEMBUFFER;
    // The colour API takes a non-const pointer, but the profile is opened with PROFILE_READ only.
    memory.pProfileData = const_cast<std::uint8_t*>(profile.data());
    memory.cbDataSize = static_cast<DWORD>(profile.size());
    HPROFILE handle = ::OpenColorProfileW(&memory, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (handle == nullptr) return false;
    BOOL valid = FALSE;
    const BOOL asked = ::IsColorProfileValid(handle, &valid);
    ::CloseColorProfile(handle);
    // The profile counts as valid only if the call itself succeeds and it reports the profile
    // valid.
    return asked != FALSE && valid != FALSE;
}

// Reads one profile of at most `available` bytes from the stream's current position.
IccBytes ReadProfileFromStream(std::istream& stream, std::uint64_t available, const std::string& name) {
    // 132 bytes is the smallest size that holds the 128-byte header and the 4-byte tag count.
    if (available < 132) return {};
    IccBytes bytes(128);
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), 128)) return {};
    if (!HeaderAccepted(bytes.data())) return {};
    const std::uint32_t declared = Be32(bytes.data());
    // The size declared in the header must fit in what the caller allows: the file size, or a PSD
    // resource's data length.
    if (declared < 132 || declared > available || declared > kMaxIccProfileBytes) return {};
    bytes.resize(declared);
    if (!stream.read(reinterpret_cast<char*>(bytes.data()) + 128, declared - 128)) return {};
    // The whole profile is checked again by IccProfileMatchesName, header included, before it is
    // returned.
    return IccProfileMatchesName(bytes, name) ? bytes : IccBytes{};
}

std::uint64_t StreamSize(std::istream& stream) {
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which is reported as size 0, so readers then refuse the stream as
    // too small.
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    // KF_FLAG_DONT_VERIFY returns the path even when the folder does not exist; the directory scan
    // later skips such a folder.
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &raw);
    std::filesystem::path folder;
    if (SUCCEEDED(hr) && raw != nullptr) folder = raw;
    ::CoTaskMemFree(raw);
    return folder;
}

std::string DuplicateMessage(const std::string& name) {
    return "找到了多个名称为“" + name + "”的颜色配置。请使用嵌入原始配置的图片导出。\nMultiple different ICC profiles match '" +
           name + "'. Export requires the image's original profile.";
}

// Header, tag table and the first "desc" tag; the colour system's validation comes after.
bool DescriptionTagMatches(const IccBytes& profile, const std::string& raw_name) {
    const std::string name = NormaliseProfileName(raw_name);
    // The name is normalised here too, so callers may pass either "sRGB" or the full name.
    if (name.empty() || profile.size() < 132 || profile.size() > kMaxIccProfileBytes) return false;
    const std::uint8_t* data = profile.data();
    // The declared size must equal the buffer length exactly, not merely fit within it.
    if (Be32(data) != profile.size() || !HeaderAccepted(data)) return false;
    const std::uint32_t tag_count = Be32(data + 128);
    // Tag entries are 12 bytes each, starting at 132; the division rejects a count whose table
    // would run past the end without overflowing.
    if ((profile.size() - 132) / 12 < tag_count) return false;
    for (std::uint32_t i = 0; i < tag_count; ++i) {
        const std::uint8_t* entry = data + 132 + 12 * std::size_t{i};
        if (!SignatureIs(entry, "desc")) continue;
        const std::uint32_t offset = Be32(entry + 4);
        const std::uint32_t size = Be32(entry + 8);
        if (offset > profile.size() || size > profile.size() - offset) return false;
        // Only the first "desc" entry decides: a non-matching first entry returns false even if a
        // later one would match.
        return DescriptionMatches(data + offset, size, name);
    }
    return false;
}

}  // namespace

std::string NormaliseProfileName(const std::string& name) { return name == "sRGB" ? kStandardSrgbName : name; }

bool IccProfileMatchesName(const IccBytes& profile, const std::string& name) {
    // The byte checks run first, and the colour system is only opened for a profile whose
    // description already matches.
    return DescriptionTagMatches(profile, name) && ValidForColourSystem(profile);
}

IccBytes ReadIccProfileFile(const std::filesystem::path& path, const std::string& name) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    return ReadProfileFromStream(file, StreamSize(file), name);
}

IccBytes ReadPsdEmbeddedProfile(const std::filesystem::path& document, const std::string& name) {
    std::string extension;
    try {
        extension = LowercaseExtension(document);
    } catch (const std::exception&) {
        return {};
    }
    if (extension != ".psd" && extension != ".psb") return {};
    std::ifstream file(document, std::ios::binary);
    if (!file) return {};
    const std::uint64_t file_size = StreamSize(file);
    if (file_size < 34) return {};
    std::uint8_t header[30];
    if (!file.read(reinterpret_cast<char*>(header), sizeof(header))) return {};
    // The file must start with "8BPS" and have version 1 or 2, the values the code accepts for
    // .psd and .psb.
    if (!SignatureIs(header, "8BPS") || header[4] != 0 || (header[5] != 1 && header[5] != 2)) return {};
    // Only documents whose 16-bit field at offset 24 equals 3 are searched.
    if (Be16(header + 24) != 3) return {};
    const std::uint64_t mode_data = Be32(header + 26);
    // The 26-byte header is followed by a 4-byte length of mode data and then the data itself; the
    // 4-byte length of the resources section comes right after.
    const std::uint64_t resources_length_at = 30 + mode_data;
    if (resources_length_at + 4 > file_size) return {};
    std::uint8_t length_bytes[4];
    file.seekg(static_cast<std::streamoff>(resources_length_at));
    if (!file.read(reinterpret_cast<char*>(length_bytes), 4)) return {};
    const std::uint64_t resources_length = Be32(length_bytes);
    std::uint64_t position = 34 + mode_data;
    const std::uint64_t end = position + resources_length;
    if (end > file_size || resources_length < 12) return {};
    while (end - position >= 12) {
        std::uint8_t block[7];
        file.seekg(static_cast<std::streamoff>(position));
        // Seven bytes are enough for the "8BIM" signature, the 16-bit resource id and the name's
        // length byte.
        if (!file.read(reinterpret_cast<char*>(block), sizeof(block))) return {};
        if (!SignatureIs(block, "8BIM")) return {};
        const std::uint16_t id = Be16(block + 4);
        // The name: a length byte and that many bytes, padded to an even total.
        std::uint64_t name_bytes = 1 + std::uint64_t{block[6]};
        // Example: a length byte of 0 gives 1 byte, padded to 2, so the data size sits at position
        // + 8; a length byte of 3 gives 4 bytes, already even.
        name_bytes += name_bytes % 2;
        const std::uint64_t size_at = position + 6 + name_bytes;
        if (size_at + 4 > end) return {};
        file.seekg(static_cast<std::streamoff>(size_at));
        std::uint8_t size_bytes[4];
        if (!file.read(reinterpret_cast<char*>(size_bytes), 4)) return {};
        const std::uint64_t data_size = Be32(size_bytes);
        const std::uint64_t data_at = size_at + 4;
        if (data_at + data_size > end) return {};
        // After reading the size, the stream sits at data_at, which is where ReadProfileFromStream
        // expects to start, and the resource's data size caps the profile's declared size.
        if (id == 0x040F) return ReadProfileFromStream(file, data_size, name);
        // Resource data is padded to an even length, so an odd size skips one extra byte.
        position = data_at + data_size + data_size % 2;
        if (position > end) return {};
    }
    return {};
}

std::filesystem::path StandardSrgbProfilePath() {
    DWORD size = 0;
    ::GetStandardColorSpaceProfileW(nullptr, kLogicalColourSpaceSrgb, nullptr, &size);
    // The first call passes no buffer and only asks for the size in bytes.
    if (size < 2) {
        // Wine answers the size query only when a buffer is passed: ask with a full path buffer.
        std::wstring probe(MAX_PATH, L'\0');
        DWORD bytes = static_cast<DWORD>(probe.size() * sizeof(wchar_t));
        if (!::GetStandardColorSpaceProfileW(nullptr, kLogicalColourSpaceSrgb, probe.data(), &bytes)) {
            throw std::runtime_error("Windows RGB profile directory is unavailable");
        }
        probe.resize(std::wcslen(probe.c_str()));
        return std::filesystem::path(probe);
    }
    // The byte count is rounded up to whole wide characters; 101 bytes become 51 wchar_t.
    std::wstring buffer((size + sizeof(wchar_t) - 1) / sizeof(wchar_t), L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!::GetStandardColorSpaceProfileW(nullptr, kLogicalColourSpaceSrgb, buffer.data(), &bytes)) {
        throw std::runtime_error("Cannot locate the Windows sRGB profile");
    }
    // Trimming at the first NUL drops the terminator and any unused tail of the buffer.
    buffer.resize(std::wcslen(buffer.c_str()));
    return std::filesystem::path(buffer);
}

IccBytes StandardSrgbProfile() {
    IccBytes profile = ReadIccProfileFile(StandardSrgbProfilePath(), kStandardSrgbName);
    if (profile.empty()) throw std::runtime_error("The Windows standard sRGB ICC profile is unavailable.");
    return profile;
}

const IccBytes& BuiltInIccProfile(int index) {
    // Both vectors are built once, on the first call, even when calls are made concurrently, and
    // live for the rest of the process.
    static const IccBytes display_p3(kBuiltInDisplayP3, kBuiltInDisplayP3 + kBuiltInDisplayP3Size);
    static const IccBytes dci_p3(kBuiltInDciP3Dci, kBuiltInDciP3Dci + kBuiltInDciP3DciSize);
    if (index == 0) return display_p3;
    if (index == 1) return dci_p3;
    throw std::out_of_range("No built-in ICC profile with this index");
}

std::vector<std::filesystem::path> ProfileSearchFolders() {
    std::vector<std::filesystem::path> folders;
    try {
        // The Windows colour folder is the one that holds the standard sRGB file, so it is
        // searched first.
        folders.push_back(StandardSrgbProfilePath().parent_path());
    } catch (const std::exception&) {
        // Without a standard profile there is no Windows colour folder to search.
    }
    // Each known folder that resolves adds three Adobe subfolders, so the list holds at most ten
    // folders, in a fixed order.
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFilesCommonX86, &FOLDERID_ProgramFilesCommonX64, &FOLDERID_RoamingAppData}) {
        const std::filesystem::path base = KnownFolder(*id);
        if (base.empty()) continue;
        folders.push_back(base / L"Adobe" / L"Color" / L"Profiles");
        folders.push_back(base / L"Adobe" / L"Color" / L"Profiles" / L"Recommended");
        folders.push_back(base / L"Adobe" / L"Color");
    }
    return folders;
}

void SearchProfileFolder(const std::filesystem::path& folder, const std::string& name, IccBytes* kept) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, error);
    // A folder that is missing or fails partway through ends its own scan silently; the other
    // folders are still searched.
    if (error) return;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) return;
        std::string extension;
        try {
            extension = LowercaseExtension(it->path());
        } catch (const std::exception&) {
            continue;
        }
        if (extension != ".icc" && extension != ".icm") continue;
        std::error_code status_error;
        if (!std::filesystem::is_regular_file(it->path(), status_error)) continue;
        IccBytes candidate = ReadIccProfileFile(it->path(), name);
        if (candidate.empty()) continue;
        // `kept` carries over from earlier folders, so the same bytes found twice, even in two
        // folders, are accepted, while any different matching profile throws.
        if (kept->empty() || *kept == candidate) {
            *kept = std::move(candidate);
        } else {
            throw std::runtime_error(DuplicateMessage(name));
        }
    }
}

IccBytes LookupIccProfileByName(const std::string& name) { return LookupIccProfileByName(name, ProfileSearchFolders()); }

IccBytes LookupIccProfileByName(const std::string& raw_name, const std::vector<std::filesystem::path>& folders) {
    if (raw_name.empty()) throw std::runtime_error("Photoshop did not identify the sampled RGB color profile.");
    const std::string name = NormaliseProfileName(raw_name);
    IccBytes kept;
    for (const auto& folder : folders) SearchProfileFolder(folder, name, &kept);
    // The built-in copies are used only when no file on disk matched the name.
    if (!kept.empty()) return kept;
    if (name == "Display P3") return BuiltInIccProfile(0);
    if (name == "DCI P3 DCI") return BuiltInIccProfile(1);
    throw std::runtime_error("找不到“" + name + "”的 RGB ICC 色彩配置文件。请安装原配置后重试。\nInstall the original RGB ICC profile for '" +
                             name + "' and retry.");
}

IccBytes ResolveRecordingIccProfile(const std::string& colorProfile, const std::wstring& sourceDocumentPath) {
    const std::string name = NormaliseProfileName(colorProfile);
    // A profile embedded in the source document takes priority even over the standard sRGB file.
    if (!sourceDocumentPath.empty()) {
        IccBytes embedded = ReadPsdEmbeddedProfile(sourceDocumentPath, name);
        if (!embedded.empty()) return embedded;
    }
    // sRGB is never searched for by name: only the Windows standard file is accepted, and its
    // absence is an error.
    if (name == kStandardSrgbName) {
        IccBytes standard = ReadIccProfileFile(StandardSrgbProfilePath(), name);
        if (standard.empty()) throw std::runtime_error("The Windows standard sRGB ICC profile is unavailable.");
        return standard;
    }
    try {
        return LookupIccProfileByName(name);
    } catch (...) {
        throw std::runtime_error("无法识别采样色彩配置“" + name +
                                 "”。请在保存 PSD 或 PSB 时嵌入色彩配置，再重试。\nSave the PSD or PSB with its RGB profile embedded, then retry.");
    }
}

}  // namespace inkreel
