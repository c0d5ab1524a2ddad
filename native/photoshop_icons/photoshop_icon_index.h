#pragma once
// Photoshop's icon index ("IconResources.idx") and its four icon packs in the installation's
// "Resources" folder. Packs 0 and 1 hold PNG images, packs 2 and 3 SVG documents; an icon's
// bytes are reached only through the index's offsets. Every failure throws with an English text.

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace brisel::photoshop_icons {

inline constexpr std::size_t kIconIndexHeaderSize = 34;
inline constexpr std::size_t kIconPackRecordSize = 128;
inline constexpr std::size_t kIconIndexPackCount = 4;
inline constexpr std::size_t kIconIndexEntriesOffset = kIconIndexHeaderSize + kIconIndexPackCount * kIconPackRecordSize;
inline constexpr std::size_t kIconIndexEntrySize = 368;
inline constexpr std::size_t kIconIndexNameSize = 48;
inline constexpr std::size_t kIconSlotCount = 32;
inline constexpr std::size_t kIconVariantsPerPack = 8;
inline constexpr char kIconIndexHeaderText[] = "Photoshop Icon Resource Index 1.0\n";
inline constexpr char kIconPackSignature[] = "fdra";

// Pack file names by pack number: 0 LowRes, 1 HighRes (PNG), 2 XLowRes, 3 XHighRes (SVG).
extern const std::array<const wchar_t*, kIconIndexPackCount> kPhotoshopIconPackNames;

struct PhotoshopIconSlot {
    std::string name;
    int pack = 0;
    int variant = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool svg = false;
};

// The bytes of one icon. Callers with their own SVG fill only `svg` and `bytes`.
struct HudIconSource {
    std::string name;
    int pack = 0;
    int variant = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool svg = false;
    std::vector<std::uint8_t> bytes;
};

// "Resources" beside the executable of the given Photoshop process.
std::filesystem::path ResolvePhotoshopResourcesFolder(HANDLE photoshop_process);

class PhotoshopIconIndex {
public:
    explicit PhotoshopIconIndex(const std::filesystem::path& resources_folder);
    PhotoshopIconIndex(const PhotoshopIconIndex&) = delete;
    PhotoshopIconIndex& operator=(const PhotoshopIconIndex&) = delete;

    HudIconSource Read(const std::string& name, unsigned pack, unsigned variant) const;

    std::size_t EntryCount() const noexcept { return entries_.size(); }

private:
    std::array<std::filesystem::path, kIconIndexPackCount> pack_paths_;
    std::unordered_map<std::string, std::array<PhotoshopIconSlot, kIconSlotCount>> entries_;
};

std::vector<std::uint8_t> ReadPhotoshopIconFile(const std::filesystem::path& path);
std::string ReadPhotoshopIconIndexField(const std::uint8_t* field, std::size_t width);

bool IsSvgResource(const std::uint8_t* data, std::size_t size) noexcept;
bool IsValidPngResource(const std::uint8_t* data, std::size_t size) noexcept;

}  // namespace brisel::photoshop_icons
