#pragma once
// The brush palette in the settings file (one section per context, seven keys per slot, the
// active group in [BrushPalette]) and its thumbnails: PNG files "binding-<id>.png" that the
// plug-in writes into a folder named "brush-slot-thumbnails". The companion checks a thumbnail
// before using it and deletes the ones nothing refers to any more. UI thread only.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "native/palettes/brush_palette_store.h"

namespace brisel {

inline constexpr wchar_t kBriselBrushThumbnailFolderName[] = L"brush-slot-thumbnails";

std::wstring BriselBrushPaletteSectionName(int context);

BriselBrushPaletteStore BriselLoadBrushPaletteStore(std::string* error);
bool BriselSaveBrushPaletteActiveGroup(int group, std::string* error);
bool BriselSaveBrushPaletteSlot(const BriselBrushPaletteStore& store, int group, int slot, std::string* error);
bool BriselSaveBrushPaletteSlotPair(const BriselBrushPaletteStore& store, int group, int a, int b, std::string* error);

// What the thumbnail checks need to know of one path, read without following links.
struct BriselThumbnailFileInfo {
    bool exists = false;
    DWORD attributes = 0;
    DWORD reparseTag = 0;  // meaningful with FILE_ATTRIBUTE_REPARSE_POINT
};
// False on a file-system error other than "not found" (then info->exists is false too).
using BriselThumbnailFileProbe = std::function<bool(const std::wstring& path, BriselThumbnailFileInfo* info)>;
bool BriselProbeThumbnailFile(const std::wstring& path, BriselThumbnailFileInfo* info);

// A symbolic link, junction or other name-surrogate reparse point; other reparse points (cloud
// placeholders, deduplicated files) are ordinary files.
bool BriselIsLinkReparsePoint(DWORD attributes, DWORD reparseTag);
// GetDriveTypeW of a drive root ("X:\\").
using BriselDriveTypeProbe = std::function<UINT(const std::wstring& root)>;
UINT BriselQueryDriveType(const std::wstring& root);
// "X:\..." only: no relative path, no UNC share, no "\\?\" or "\\.\" device form, and no drive
// mapped to a network share.
bool BriselIsAbsoluteLocalPath(const std::wstring& path, const BriselDriveTypeProbe& driveType = BriselQueryDriveType);

// The binding id of "binding-<id>.png" (exactly 48 characters, lower-case ".png"), else empty.
std::string BriselBindingIdFromThumbnailPath(const std::wstring& path);
// The folder is named "brush-slot-thumbnails", exists as a directory and is not a link.
bool BriselIsBrushThumbnailFolder(const std::wstring& folder,
                                  const BriselThumbnailFileProbe& probe = BriselProbeThumbnailFile);
bool BriselIsValidBrushThumbnail(const std::string& assetKey, const std::string& bindingId,
                                 const BriselThumbnailFileProbe& probe = BriselProbeThumbnailFile,
                                 const BriselDriveTypeProbe& driveType = BriselQueryDriveType);

bool BriselCollectBackupThumbnailKeys(std::vector<std::string>* keys, std::string* error);
// Deletes the thumbnail files nobody refers to; returns the error texts in the order they occurred.
std::vector<std::string> BriselDeleteOrphanedBrushThumbnails(
    const BriselBrushPaletteStore& previous, const BriselBrushPaletteStore& live, const std::string& keptKey,
    const std::vector<std::string>& backupKeys, const BriselThumbnailFileProbe& probe = BriselProbeThumbnailFile);

// Lexically normal, backslashes, lower case: how thumbnail paths are compared.
std::wstring BriselNormalizeThumbnailPath(const std::wstring& path);

}  // namespace brisel
