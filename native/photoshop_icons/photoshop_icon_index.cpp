/*
 * Loads Photoshop's icon index and its four packs, checking every record before any icon is
 * served. The constructor reads the whole index, checks its header text and that the entries fill
 * the rest exactly, then matches each pack record against the expected pack name in order. For
 * each pack it records the path and size and checks the signature. Every entry's 32 slots are
 * bounds-checked against their pack's size and stored by name. Read later reopens one pack, copies
 * one slot's bytes and rejects them unless they pass the SVG root test or the chunk-by-chunk PNG
 * check.
 */
#include "native/photoshop_icons/photoshop_icon_index.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

namespace brisel::photoshop_icons {

// The position of each name is its pack number; the constructor requires the index's pack records
// to name these files in exactly this order.
const std::array<const wchar_t*, kIconIndexPackCount> kPhotoshopIconPackNames = {
    L"PSIconsLowRes.dat", L"PSIconsHighRes.dat", L"PSIconsXLowRes.dat", L"PSIconsXHighRes.dat"};

namespace {

// Index offsets and sizes are stored little-endian.
std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes) noexcept {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// PNG chunk lengths and CRCs are big-endian.
std::uint32_t ReadBigEndian32(const std::uint8_t* bytes) noexcept {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

// Pack names are compared in the narrow file-system code page, as the index stores them.
std::string ToFileSystemCodePage(const wchar_t* wide) {
    const UINT code_page = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    // With a length of -1 the count includes the terminating null, so a result of 1 or less means
    // an empty string or a failed conversion. The empty result then cannot equal a field, which
    // ReadPhotoshopIconIndexField never returns empty, so the constructor throws.
    const int length = ::WideCharToMultiByte(code_page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(code_page, 0, wide, -1, narrow.data(), length, nullptr, nullptr);
    // Drops the terminating null that the count included.
    narrow.resize(static_cast<std::size_t>(length - 1));
    return narrow;
}

void CheckPackSignature(const std::filesystem::path& pack_path) {
    // file_size throws std::filesystem::error for a missing pack; the constructor also requires
    // every non-empty slot offset to be at least 4, so icon bytes never overlap these four
    // signature bytes.
    if (std::filesystem::file_size(pack_path) < 4) throw std::runtime_error("Truncated Photoshop icon pack");
    std::ifstream stream(pack_path, std::ios::binary);
    char signature[4] = {};
    if (!stream || !stream.read(signature, 4) || std::memcmp(signature, kIconPackSignature, 4) != 0) {
        throw std::runtime_error("Invalid Photoshop icon pack signature");
    }
}

// Builds the reflected CRC-32 table (polynomial 0xEDB88320), as used by PNG chunk checksums, once
// on first use as a function-local static.
const std::array<std::uint32_t, 256>& Crc32Table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> values{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    return table;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) noexcept {
    const auto& table = Crc32Table();
    // Starting from all ones and inverting the result gives the standard CRC-32 value that PNG
    // stores after each chunk.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

std::filesystem::path ResolvePhotoshopResourcesFolder(HANDLE photoshop_process) {
    if (photoshop_process == nullptr || photoshop_process == INVALID_HANDLE_VALUE) {
        throw std::invalid_argument("Photoshop process handle is required");
    }
    // The buffer of 32768 wide characters covers extended-length paths; on success `length` is set
    // to the characters written, without the null.
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (!::QueryFullProcessImageNameW(photoshop_process, 0, image.data(), &length)) {
        throw std::runtime_error("Cannot resolve owning Photoshop executable");
    }
    image.resize(length);
    const std::size_t separator = image.find_last_of(L"\\/");
    const std::wstring file_name = separator == std::wstring::npos ? image : image.substr(separator + 1);
    // Only the file name is compared, ordinally and ignoring case. For example
    // "D:\Apps\PS\PHOTOSHOP.EXE" passes and yields "D:\Apps\PS\Resources".
    if (::CompareStringOrdinal(file_name.c_str(), static_cast<int>(file_name.size()), L"Photoshop.exe", -1, TRUE) !=
        CSTR_EQUAL) {
        throw std::runtime_error("Process executable is not Photoshop.exe");
    }
    std::wstring folder = separator == std::wstring::npos ? std::wstring() : image.substr(0, separator);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return std::filesystem::path(folder) / L"Resources";
}

std::vector<std::uint8_t> ReadPhotoshopIconFile(const std::filesystem::path& path) {
    // Opening at the end lets tellg give the file size; an empty file returns an empty vector
    // without a read.
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    if (!stream) throw std::runtime_error("Cannot open Photoshop icon file: " + path.string());
    const std::streamoff size = stream.tellg();
    if (size < 0) throw std::runtime_error("Invalid Photoshop icon file size");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    stream.seekg(0, std::ios::beg);
    if (!bytes.empty() && !stream.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throw std::runtime_error("Cannot read Photoshop icon file: " + path.string());
    }
    return bytes;
}

// The field must hold a non-empty run of printable ASCII (0x20 to 0x7E), a null within `width`,
// and only zeros after it. With width 4, "ab\0\0" gives "ab", "ab\0x" throws and "abcd" throws for
// lacking a null.
std::string ReadPhotoshopIconIndexField(const std::uint8_t* field, std::size_t width) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, width));
    if (end == nullptr || end == field) throw std::runtime_error("Invalid Photoshop icon index field");
    const std::size_t length = static_cast<std::size_t>(end - field);
    for (std::size_t i = 0; i < length; ++i) {
        if (field[i] < 0x20 || field[i] > 0x7E) throw std::runtime_error("Non-ASCII Photoshop icon index field");
    }
    for (std::size_t i = length; i < width; ++i) {
        if (field[i] != 0) throw std::runtime_error("Nonzero Photoshop icon index field padding");
    }
    return std::string(reinterpret_cast<const char*>(field), length);
}

PhotoshopIconIndex::PhotoshopIconIndex(const std::filesystem::path& resources_folder) {
    const std::vector<std::uint8_t> index = ReadPhotoshopIconFile(resources_folder / L"IconResources.idx");
    // Layout: a 34-byte header, four 128-byte pack records, then 368-byte entries from byte 546. A
    // 1282-byte index therefore holds exactly two entries; 1283 bytes throws.
    if (index.size() < kIconIndexEntriesOffset || (index.size() - kIconIndexEntriesOffset) % kIconIndexEntrySize != 0 ||
        std::memcmp(index.data(), kIconIndexHeaderText, kIconIndexHeaderSize) != 0) {
        throw std::runtime_error("Unsupported Photoshop icon index header or alignment");
    }

    std::array<std::uint64_t, kIconIndexPackCount> pack_sizes{};
    for (std::size_t pack = 0; pack < kIconIndexPackCount; ++pack) {
        const std::uint8_t* record = index.data() + kIconIndexHeaderSize + pack * kIconPackRecordSize;
        // The record's last byte must be a newline; the 127 bytes before it are the name field.
        if (record[kIconPackRecordSize - 1] != '\n') {
            throw std::runtime_error("Invalid Photoshop icon pack header terminator");
        }
        const std::string name = ReadPhotoshopIconIndexField(record, kIconPackRecordSize - 1);
        if (name != ToFileSystemCodePage(kPhotoshopIconPackNames[pack])) {
            throw std::runtime_error("Unexpected Photoshop icon pack order");
        }
        pack_paths_[pack] = resources_folder / name;
        // Sizes are collected before any entry is read, because each slot range is checked against
        // its pack's size.
        pack_sizes[pack] = std::filesystem::file_size(pack_paths_[pack]);
        CheckPackSignature(pack_paths_[pack]);
    }

    for (std::size_t at = kIconIndexEntriesOffset; at < index.size(); at += kIconIndexEntrySize) {
        const std::uint8_t* entry = index.data() + at;
        // Each entry has a 48-byte name, 32 offsets at byte 112 and 32 sizes at byte 240, ending
        // exactly at byte 368.
        const std::string name = ReadPhotoshopIconIndexField(entry, kIconIndexNameSize);
        std::array<PhotoshopIconSlot, kIconSlotCount> slots;
        for (std::size_t slot = 0; slot < kIconSlotCount; ++slot) {
            const std::uint32_t offset = ReadLittleEndian32(entry + 112 + slot * 4);
            const std::uint32_t size = ReadLittleEndian32(entry + 240 + slot * 4);
            // Slot 19, for example, reads its offset at entry byte 188 and size at byte 316, and
            // belongs to pack 2, variant 3, which is SVG because pack is above 1.
            const std::size_t pack = slot / kIconVariantsPerPack;
            // A slot is either empty (both zero) or fully inside its pack past the signature. The
            // sum is taken in 64 bits so offset plus size cannot wrap around.
            const bool range_ok = (offset == 0 && size == 0) ||
                                  (offset != 0 && size != 0 && offset >= 4 &&
                                   static_cast<std::uint64_t>(offset) + size <= pack_sizes[pack]);
            if (!range_ok) throw std::runtime_error("Invalid Photoshop icon range for " + name);
            slots[slot] = PhotoshopIconSlot{name, static_cast<int>(pack), static_cast<int>(slot % kIconVariantsPerPack),
                                            offset, size, pack > 1};
        }
        // A repeated name makes the whole construction fail rather than overwrite the earlier
        // entry.
        if (!entries_.emplace(name, std::move(slots)).second) {
            throw std::runtime_error("Duplicate Photoshop icon name: " + name);
        }
    }
}

HudIconSource PhotoshopIconIndex::Read(const std::string& name, unsigned pack, unsigned variant) const {
    if (pack >= kIconIndexPackCount || variant >= kIconVariantsPerPack) {
        throw std::invalid_argument("Icon pack or variant out of range");
    }
    const auto found = entries_.find(name);
    if (found == entries_.end()) throw std::runtime_error("Photoshop icon name absent: " + name);
    // Slots are stored pack-major, so pack 1 variant 2 is slot 10.
    const PhotoshopIconSlot& slot = found->second[pack * kIconVariantsPerPack + variant];
    if (slot.size == 0) throw std::runtime_error("Photoshop icon slot absent: " + name);

    // Each call opens the pack anew; the index keeps no open streams, only paths.
    std::ifstream stream(pack_paths_[pack], std::ios::binary);
    if (!stream) throw std::runtime_error("Cannot open Photoshop icon pack");
    HudIconSource source{slot.name, slot.pack, slot.variant, slot.offset, slot.size, slot.svg, {}};
    source.bytes.resize(slot.size);
    // Fails here if the pack has shrunk since the index was built.
    if (!stream.seekg(slot.offset, std::ios::beg) ||
        !stream.read(reinterpret_cast<char*>(source.bytes.data()), static_cast<std::streamsize>(slot.size))) {
        throw std::runtime_error("Cannot read Photoshop icon range");
    }
    // The format expected comes from the pack number, and the bytes must confirm it.
    const bool format_ok = slot.svg ? IsSvgResource(source.bytes.data(), source.bytes.size())
                                    : IsValidPngResource(source.bytes.data(), source.bytes.size());
    if (!format_ok) throw std::runtime_error("Photoshop icon format mismatch: " + name);
    return source;
}

// An optional leading XML declaration must close with "?>" and may be followed by whitespace. The
// next bytes must be "<svg" plus a tab, newline, space or '>'. So "<svg>" passes, while "<svgx"
// and "<svg/>" fail, as does leading whitespace without a declaration.
bool IsSvgResource(const std::uint8_t* data, std::size_t size) noexcept {
    std::size_t at = 0;
    if (size >= 5 && std::memcmp(data, "<?xml", 5) == 0) {
        std::size_t end = std::string::npos;
        for (std::size_t i = 5; i + 1 < size; ++i) {
            if (data[i] == '?' && data[i + 1] == '>') {
                end = i;
                break;
            }
        }
        if (end == std::string::npos) return false;
        at = end + 2;
        while (at < size && (data[at] == '\t' || data[at] == '\n' || data[at] == '\r' || data[at] == ' ')) ++at;
    }
    if (size - at < 5 || std::memcmp(data + at, "<svg", 4) != 0) return false;
    const std::uint8_t next = data[at + 4];
    return next == '\t' || next == '\n' || next == ' ' || next == '>';
}

bool IsValidPngResource(const std::uint8_t* data, std::size_t size) noexcept {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Twenty bytes is the floor for the signature plus an IHDR chunk's length and type.
    if (size < 20 || std::memcmp(data, kSignature, 8) != 0) return false;
    std::size_t at = 8;
    bool first = true;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC over type and data.
    // The first must be IHDR of length 13, and the data must end exactly after a zero-length IEND;
    // running out of bytes first returns false.
    while (size - at >= 12) {
        // Widening to 64 bits keeps length plus 12 from wrapping when the stored length is near
        // 2^32.
        const std::uint64_t length = ReadBigEndian32(data + at);
        if (length + 12 > size - at) return false;
        const std::uint8_t* type = data + at + 4;
        if (first && (std::memcmp(type, "IHDR", 4) != 0 || length != 13)) return false;
        first = false;
        const std::size_t data_length = static_cast<std::size_t>(length);
        if (Crc32(type, data_length + 4) != ReadBigEndian32(type + 4 + data_length)) return false;
        at += data_length + 12;
        if (std::memcmp(type, "IEND", 4) == 0) return length == 0 && at == size;
    }
    return false;
}

}  // namespace brisel::photoshop_icons
